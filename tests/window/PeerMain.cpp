// window_test_peer: a stand-in main client in a process of its own. Creates
// a mapped top-level, prints its window id on stdout and waits to be killed.
#include <X11/Xlib.h>

#include <cstdio>

#include <unistd.h>

int main()
{
    Display* display = nullptr;
    for (int attempt = 0; attempt < 40 && !display; ++attempt) {
        display = XOpenDisplay(nullptr);
        if (!display)
            usleep(25000);
    }
    if (!display) {
        std::fprintf(stderr, "window_test_peer: no X display\n");
        return 1;
    }
    Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 20, 20, 300, 200, 0, 0, 0);
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("%lu\n", window);
    std::fflush(stdout);
    for (;;)
        pause();
}

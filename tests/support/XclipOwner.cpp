/*
 * Puts the text in a file, starts xclip on it and polls the selection's owner until it changes.
 */
#include "tests/support/XclipOwner.h"

#include "tests/support/ShellCommand.h"

#include <X11/Xlib.h>

#include <chrono>
#include <fstream>
#include <thread>

void XclipOwns(const std::string& selection, const std::string& text, const std::string& file)
{
    // The temporary stream closes at the end of this statement, so the text is complete before
    // xclip reads it.
    std::ofstream(file, std::ios::binary) << text;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return;
    const Atom atom = XInternAtom(display, selection == "clipboard" ? "CLIPBOARD" : "PRIMARY", False);
    // Read before xclip starts: a later reading could already be xclip's window, and the loop
    // would then wait its full 500 x 10 ms.
    const Window before = XGetSelectionOwner(display, atom);
    RunCommand("xclip -i -selection " + selection + " '" + file + "' >/dev/null 2>&1");
    for (int i = 0; i < 500 && XGetSelectionOwner(display, atom) == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    XCloseDisplay(display);
}

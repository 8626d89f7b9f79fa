#include "platform/engine/chromium/view/SharedImage.h"

#include "platform/window/XErrorTrap.h"

#include <X11/Xutil.h>

#include <sys/ipc.h>
#include <sys/shm.h>

bool SharedImage::Offered(Display* display)
{
    int major = 0;
    int minor = 0;
    Bool pixmaps = False;
    return XShmQueryVersion(display, &major, &minor, &pixmaps);
}

std::unique_ptr<SharedImage> SharedImage::Create(
    Display* display, Visual* visual, int depth, int width, int height)
{
    if (!Offered(display))
        return nullptr;
    // The image keeps a pointer to its segment's description.
    auto info = std::make_unique<XShmSegmentInfo>();
    XShmSegmentInfo& segment = *info;
    XImage* image = XShmCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, nullptr, &segment,
        static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!image)
        return nullptr;
    segment.shmid
        = shmget(IPC_PRIVATE, static_cast<size_t>(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    if (segment.shmid < 0) {
        XDestroyImage(image);
        return nullptr;
    }
    segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    bool attached = segment.shmaddr != reinterpret_cast<char*>(-1);
    if (attached) {
        segment.readOnly = True;
        // A server that cannot reach the segment (on another machine)
        // refuses the attach; only the answer tells.
        winx::XErrorTrap trap(display);
        attached = XShmAttach(display, &segment) && !trap.Failed();
    }
    // Marked for removal at once: the segment goes when both sides have
    // detached, even when this process is killed.
    shmctl(segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (segment.shmaddr != reinterpret_cast<char*>(-1))
            shmdt(segment.shmaddr);
        XDestroyImage(image);
        return nullptr;
    }
    image->data = segment.shmaddr;
    // The server reads the segment in its own byte order, which must be
    // the decoders' (a local server's always is).
    if (image->byte_order != LSBFirst) {
        std::unique_ptr<SharedImage> unusable(new SharedImage(display, image, std::move(info)));
        return nullptr;
    }
    return std::unique_ptr<SharedImage>(new SharedImage(display, image, std::move(info)));
}

SharedImage::SharedImage(Display* display, XImage* image, std::unique_ptr<XShmSegmentInfo> segment)
    : WindowImage(display, image)
    , m_segment(std::move(segment))
{
}

SharedImage::~SharedImage()
{
    // The server keeps its own mapping until it has handled the detach, so
    // a put it has not read yet still finds the pixels.
    XShmDetach(m_display, m_segment.get());
    XFlush(m_display);
    shmdt(m_segment->shmaddr);
    m_image->data = nullptr;
    XDestroyImage(m_image);
}

void SharedImage::WaitUntilFree()
{
    // Serial numbers wrap; the difference tells which is later.
    auto behind = [this] { return static_cast<long>(LastKnownRequestProcessed(m_display) - m_lastPut) < 0; };
    if (m_lastPut == 0 || !behind())
        return;
    // Take in what the server has sent (its completion events among it)
    // without waiting; only if the put is still not done, wait for it.
    XEventsQueued(m_display, QueuedAfterReading);
    if (behind())
        XSync(m_display, False);
}

void SharedImage::Put(Drawable drawable, GC gc, int y, int rows)
{
    m_lastPut = NextRequest(m_display);
    XShmPutImage(m_display, drawable, gc, m_image, 0, y, 0, y, static_cast<unsigned>(Width()),
        static_cast<unsigned>(rows), True);
}

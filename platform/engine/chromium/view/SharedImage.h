// A WindowImage in a System V shared-memory segment that the X server
// attaches (MIT-SHM): a put sends no pixels through the socket, the server
// copies them from the segment. Each put asks for a completion event, whose
// arrival moves Xlib's count of requests the server has processed past it;
// writing the pixels waits only while that count is behind the last put,
// which at frame rates has nearly always passed already, so no round trip is
// made per frame.
#pragma once

#include "platform/engine/chromium/view/WindowImage.h"

#include <X11/extensions/XShm.h>
#include <X11/Xlib.h>

#include <memory>

class SharedImage : public WindowImage {
public:
    // Null when the server offers no MIT-SHM, cannot attach the segment
    // (another machine, for one), or memory is short.
    static std::unique_ptr<SharedImage> Create(
        Display* display, Visual* visual, int depth, int width, int height);
    // Whether the server on display offers MIT-SHM with shared images.
    static bool Offered(Display* display);
    ~SharedImage() override;

    void WaitUntilFree() override;
    void Put(Drawable drawable, GC gc, int y, int rows) override;

private:
    SharedImage(Display* display, XImage* image, std::unique_ptr<XShmSegmentInfo> segment);

    const std::unique_ptr<XShmSegmentInfo> m_segment;
    unsigned long m_lastPut = 0; // request number of the latest put, 0 before any
};

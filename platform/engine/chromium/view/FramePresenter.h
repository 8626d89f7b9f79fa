// Shows decoded pictures in one X window at little cost: each picture is
// written straight into one of two images (shared memory when the server
// offers it, else the plain put), compared row by row with the picture shown
// before, and only the bands of rows that differ are put, with one graphics
// context kept for the window's life. The other image keeps the picture on
// screen for repainting after an Expose and for the next comparison. Runs
// on the thread that owns the window's X connection.
#pragma once

#include "platform/engine/chromium/view/WindowImage.h"

#include <X11/Xlib.h>

#include <cstdint>
#include <memory>

class FramePresenter {
public:
    enum class Path { Shared, Plain };

    // The window must be a TrueColor window of depth 24 or 32 (else Ok()
    // is false and nothing is drawn). Path::Shared falls back to the plain
    // put when the server offers no shared memory.
    FramePresenter(Display* display, Window window, Path wanted);
    ~FramePresenter();
    FramePresenter(const FramePresenter&) = delete;
    FramePresenter& operator=(const FramePresenter&) = delete;

    bool Ok() const { return m_gc != nullptr; }
    // The path in use: Shared only once a shared image was made.
    Path ActivePath() const { return m_path; }

    // A free width x height buffer to write the next picture into (BGRA,
    // `stride` bytes a row), or null. Until Present, the shown picture stays.
    uint8_t* Begin(int width, int height, int& stride);
    // Shows the picture written since Begin.
    void Present();
    // Puts the whole shown picture again (its pixels were lost, or the
    // window grew).
    void Repaint();

    int ShownWidth() const { return m_shown ? m_shown->Width() : 0; }
    int ShownHeight() const { return m_shown ? m_shown->Height() : 0; }
    // Rows sent by the latest Present (tests and benchmarks look at it).
    int RowsLastSent() const { return m_rowsLastSent; }

private:
    std::unique_ptr<WindowImage> MakeImage(int width, int height);
    // Puts the rows of m_next that differ from m_shown, in merged bands.
    int PutChangedRows();
    void PutRows(WindowImage& image, int y, int rows);

    Display* const m_display;
    const Window m_window;
    Visual* m_visual = nullptr;
    int m_depth = 0;
    GC m_gc = nullptr;
    Path m_path;
    std::unique_ptr<WindowImage> m_shown; // the picture on screen
    std::unique_ptr<WindowImage> m_next; // written between Begin and Present
    int m_rowsLastSent = 0;
};

// One screencast frame as the pipe reader hands it to a browser's view: the
// JPEG bytes (already decoded from Base64) and what Chromium says about
// them. The reader acknowledges the frame itself, so the receiver only
// draws. Frames are passed by swapping, so their buffers are reused.
#pragma once

#include <string>
#include <vector>

struct ScreencastFrameMetadata {
    double offsetTop = 0;
    double pageScaleFactor = 1;
    double deviceWidth = 0;
    double deviceHeight = 0;
    double scrollOffsetX = 0;
    double scrollOffsetY = 0;
    double timestamp = 0; // seconds since the epoch; 0 when Chromium gave none
};

struct ScreencastFrame {
    std::vector<unsigned char> jpeg;
    ScreencastFrameMetadata metadata;
    int ackId = 0; // the frame's number in its screencast (params.sessionId)
    std::string sessionId; // the flattened session of the page it shows
};

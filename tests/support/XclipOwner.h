// Hands a text to a background xclip, which then owns the X selection
// ("clipboard" or "primary") until another owner takes it, as a desktop
// program that copied would. xclip goes to the background before it takes
// the selection, so this waits (a few seconds at most) for the owner to
// change. `file` is where the text is put for xclip to read.
#pragma once

#include <string>

void XclipOwns(const std::string& selection, const std::string& text, const std::string& file);

// The engine layer's one Base64 codec (standard alphabet, '=' padding), for
// the protocol's binary fields: response bodies it serves, screencast frames
// and captures it receives. Table-driven; the decoder writes into a buffer
// the caller keeps, so a frame after the first allocates nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Base64 {

std::string Encode(std::string_view bytes);

// Decodes text into out (its old contents replaced, its capacity kept).
// Padding may be left out; any character outside the alphabet, or a length
// no encoder gives, makes it false with out emptied.
bool Decode(std::string_view text, std::vector<unsigned char>& out);

// The decoded size of text, at most (for reserving).
inline size_t DecodedSizeBound(size_t textLength)
{
    return (textLength + 3) / 4 * 3;
}

} // namespace Base64

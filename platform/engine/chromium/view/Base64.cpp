/*
 * Collects four 6-bit digits at a time into 24 bits and writes them out as three bytes, then
 * handles a shorter last group.
 */
#include "platform/engine/chromium/view/Base64.h"

#include <array>
#include <cstdint>

std::string DecodeBase64(std::string_view in)
{
    static const auto table = [] {
        std::array<int, 256> t {};
        t.fill(-1);
        const char* chars = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; ++i)
            t[static_cast<unsigned char>(chars[i])] = i;
        return t;
    }();
    std::string out;
    out.reserve(in.size() / 4 * 3);
    uint32_t bits = 0;
    int count = 0;
    for (unsigned char c : in) {
        int v = table[c];
        // Padding is skipped here like a line break, so the number of digits left over decides the
        // ending.
        if (v < 0)
            continue;
        bits = (bits << 6) | static_cast<uint32_t>(v);
        if (++count == 4) {
            out.push_back(static_cast<char>(bits >> 16));
            out.push_back(static_cast<char>((bits >> 8) & 0xff));
            out.push_back(static_cast<char>(bits & 0xff));
            bits = 0;
            count = 0;
        }
    }
    // Three digits hold 18 bits, two bytes and 2 spare bits: "TWE=" gives "Ma". Two hold one byte
    // and 4 spare bits; a single one yields nothing.
    if (count == 3) {
        out.push_back(static_cast<char>(bits >> 10));
        out.push_back(static_cast<char>((bits >> 2) & 0xff));
    } else if (count == 2) {
        out.push_back(static_cast<char>(bits >> 4));
    }
    return out;
}

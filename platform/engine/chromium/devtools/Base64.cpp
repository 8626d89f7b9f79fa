/*
 * Converts between bytes and Base64 text, three bytes to four characters at a time, with the
 * shorter last group handled after the loop. Decode looks characters up in a table built at
 * compile time and gathers errors in one variable tested at the end.
 */
#include "platform/engine/chromium/devtools/Base64.h"

#include <array>
#include <cstdint>

namespace Base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint32_t kInvalid = 0x100; // above any 6-bit value, so one test per group finds it

constexpr std::array<uint32_t, 256> MakeDecodeTable()
{
    std::array<uint32_t, 256> table {};
    // Whatever the alphabet does not overwrite stays invalid, '=' included.
    for (uint32_t& v : table)
        v = kInvalid;
    for (uint32_t i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<uint32_t, 256> kDecode = MakeDecodeTable();

} // namespace

std::string Encode(std::string_view bytes)
{
    // Rounded up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. Filling with '='
    // leaves the padding in place where the tail writes nothing.
    std::string out((bytes.size() + 2) / 3 * 4, '=');
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t full = bytes.size() / 3 * 3;
    char* o = out.data();
    for (size_t i = 0; i < full; i += 3, o += 4) {
        // "Man" is 0x4D616E, which splits into 19, 22, 5 and 46: "TWFu".
        uint32_t v = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
    }
    size_t left = bytes.size() - full;
    if (left > 0) {
        // The missing bytes count as zero: "M" alone gives 19 and 16, so "TQ==".
        uint32_t v = uint32_t(in[full]) << 16;
        if (left == 2)
            v |= uint32_t(in[full + 1]) << 8;
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (left == 2)
            o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

bool Decode(std::string_view text, std::vector<unsigned char>& out)
{
    size_t n = text.size();
    if (n > 0 && text[n - 1] == '=')
        --n;
    // A second '=' is dropped only if the first one was, so at most two go.
    if (n > 0 && text[n - 1] == '=' && n + 1 == text.size())
        --n;
    // A lone character carries no whole byte: no encoder writes it.
    if (n % 4 == 1) {
        out.clear();
        return false;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    size_t full = n / 4 * 4;
    // A tail of 2 characters holds 1 byte and a tail of 3 holds 2: 6 characters give 3 + 1 = 4
    // bytes.
    out.resize(full / 4 * 3 + (n % 4 == 0 ? 0 : n % 4 - 1));
    unsigned char* o = out.data();
    uint32_t bad = 0;
    for (size_t i = 0; i < full; i += 4, o += 3) {
        uint32_t a = kDecode[in[i]], b = kDecode[in[i + 1]], c = kDecode[in[i + 2]], d = kDecode[in[i + 3]];
        bad |= a | b | c | d;
        uint32_t v = (a << 18) | (b << 12) | (c << 6) | d;
        o[0] = static_cast<unsigned char>(v >> 16);
        o[1] = static_cast<unsigned char>(v >> 8);
        o[2] = static_cast<unsigned char>(v);
    }
    if (n > full) {
        uint32_t a = kDecode[in[full]], b = kDecode[in[full + 1]];
        uint32_t c = n - full == 3 ? kDecode[in[full + 2]] : 0;
        bad |= a | b | c;
        uint32_t v = (a << 18) | (b << 12) | (c << 6);
        o[0] = static_cast<unsigned char>(v >> 16);
        if (n - full == 3)
            o[1] = static_cast<unsigned char>(v >> 8);
    }
    // Bytes decoded from an invalid character are already in out by now, so it is emptied.
    if (bad & kInvalid) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace Base64

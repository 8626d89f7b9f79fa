/*
 * Decodes a whole zlib stream into a caller's buffer, with table lookups for short Huffman codes
 * and bulk copies for repeated bytes. Inflate checks the two header bytes, then walks the blocks:
 * BitReader supplies the bits, HuffmanCode turns them into symbols, and InflateBlock turns symbols
 * into output. Blocks with fixed codes share one prebuilt pair; for a dynamic block
 * ReadDynamicCodes rebuilds a local pair. Stored blocks and incomplete codes give no result, as do
 * damaged input and output beyond the capacity. The checksum is compared last, so a refused stream
 * can leave bytes in the buffer.
 */
#include "commands/RunInflater.h"

#include <libdeflate.h>

#include <array>
#include <cstring>

namespace {

constexpr unsigned kMaxCodeBits = 15;
constexpr unsigned kLiteralCodes = 288; // with the two that no stream may use
constexpr unsigned kDistanceCodes = 32; // likewise
constexpr unsigned kEndOfBlock = 256;
constexpr unsigned kFirstLength = 257;
// Length symbol 257 + i means a run of kLengthBase[i] plus the value of kLengthExtra[i] further
// bits: symbol 266 is entry 9, base 13 with one extra bit, so 13 or 14 bytes. The distance tables
// work the same way, indexed by the distance symbol itself.
constexpr uint16_t kLengthBase[] = { 3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67,
    83, 99, 115, 131, 163, 195, 227, 258 };
constexpr uint8_t kLengthExtra[] = { 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5,
    5, 5, 0 };
constexpr uint16_t kDistanceBase[] = { 1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513,
    769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577 };
constexpr uint8_t kDistanceExtra[] = { 0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10,
    11, 11, 12, 12, 13, 13 };
constexpr unsigned kUsableLengths = sizeof kLengthBase / sizeof kLengthBase[0];
constexpr unsigned kUsableDistances = sizeof kDistanceBase / sizeof kDistanceBase[0];
// The order in which a dynamic block sends the lengths of its code-length code.
constexpr uint8_t kCodeLengthOrder[] = { 16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15 };

// The stream's bits, lowest first; nothing is read past its end.
class BitReader {
public:
    BitReader(const uint8_t* data, size_t length)
        : m_data(data)
        , m_length(length)
    {
    }

    // The next n bits (n <= 32) without taking them; zeros past the end.
    uint32_t Peek(unsigned n)
    {
        Refill();
        // The mask is built in 64 bits because n may be 32, a shift that a 32-bit value does not
        // allow.
        return static_cast<uint32_t>(m_bits & ((uint64_t { 1 } << n) - 1));
    }
    // Takes n bits; false when the stream has fewer left.
    bool Take(unsigned n)
    {
        Refill();
        if (m_count < n)
            return false;
        m_bits >>= n;
        m_count -= n;
        return true;
    }
    bool Read(unsigned n, uint32_t& value)
    {
        value = Peek(n);
        return Take(n);
    }
    // Drops the rest of the byte being read; the offset of the next byte.
    size_t NextByte()
    {
        // Refill adds whole bytes, so m_count % 8 is what remains of the byte being read. The
        // bytes still buffered are then subtracted from m_pos: after 10 bits taken, 6 are dropped
        // and the offset is 2.
        Take(m_count % 8);
        return m_pos - m_count / 8;
    }

private:
    void Refill()
    {
        // A byte is added only while at least 8 of the 64 bits are free, so the shift stays at 56
        // or less and no unread bit is lost.
        while (m_count <= 56 && m_pos < m_length) {
            m_bits |= uint64_t { m_data[m_pos++] } << m_count;
            m_count += 8;
        }
    }

    const uint8_t* m_data;
    size_t m_length;
    size_t m_pos = 0;
    uint64_t m_bits = 0;
    unsigned m_count = 0;
};

// A canonical Huffman code given by its code lengths: codes up to kFastBits
// long are looked up by the stream's next bits, longer ones are read a bit
// at a time.
class HuffmanCode {
public:
    // False unless the lengths make a complete prefix code.
    bool Build(const uint8_t* lengths, unsigned symbols)
    {
        m_counts.fill(0);
        for (unsigned symbol = 0; symbol < symbols; ++symbol)
            ++m_counts[lengths[symbol]];
        m_counts[0] = 0;
        // left counts the codes still free at each length. Lengths 1, 2, 2 give 1, then 0, which
        // is complete; below zero there are too many codes, and above zero at the end some bit
        // patterns would have no symbol.
        int left = 1;
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits) {
            left = left * 2 - m_counts[bits];
            if (left < 0)
                return false;
        }
        if (left != 0)
            return false;
        // Sorts the symbols by code length, and by value within a length, which is the order in
        // which canonical codes are handed out. offsets holds the next place for each length.
        std::array<uint16_t, kMaxCodeBits + 2> offsets {};
        for (unsigned bits = 1; bits <= kMaxCodeBits; ++bits)
            offsets[bits + 1] = static_cast<uint16_t>(offsets[bits] + m_counts[bits]);
        for (unsigned symbol = 0; symbol < symbols; ++symbol)
            if (lengths[symbol] != 0)
                m_symbols[offsets[lengths[symbol]]++] = static_cast<uint16_t>(symbol);
        m_fast.fill({});
        unsigned code = 0;
        unsigned index = 0;
        for (unsigned bits = 1; bits <= kFastBits; ++bits) {
            for (unsigned i = 0; i < m_counts[bits]; ++i, ++code, ++index) {
                // Huffman codes arrive highest bit first while BitReader delivers the lowest
                // first, so the table is indexed by the reversed code.
                unsigned reversed = 0;
                for (unsigned bit = 0; bit < bits; ++bit)
                    reversed |= ((code >> bit) & 1u) << (bits - 1 - bit);
                // The bits behind a short code can be anything, so each combination gets the same
                // entry: a 3-bit code fills 128 of the 1024 places.
                for (unsigned rest = 0; rest < (1u << (kFastBits - bits)); ++rest)
                    m_fast[reversed | (rest << bits)] = { m_symbols[index], static_cast<uint8_t>(bits) };
            }
            code <<= 1;
        }
        return true;
    }

    // The next symbol, or -1 when the stream ends first.
    int Decode(BitReader& bits) const
    {
        // Near the end Peek pads with zeros, so the entry may rest on bits that do not exist; Take
        // then fails and the result is -1.
        const Entry entry = m_fast[bits.Peek(kFastBits)];
        if (entry.bits != 0)
            return bits.Take(entry.bits) ? entry.symbol : -1;
        // Longer than the table: the codes of each length follow each other.
        int code = 0;
        // first is the lowest code of the current length and index the number of shorter codes.
        // With lengths 1, 2, 2 the bits 1, 1 fail at length 1, which leaves index 1 and first 2;
        // at length 2 code is 3, so the symbol is m_symbols[1 + 3 - 2].
        int first = 0;
        int index = 0;
        for (unsigned length = 1; length <= kMaxCodeBits; ++length) {
            uint32_t bit = 0;
            if (!bits.Read(1, bit))
                return -1;
            code |= static_cast<int>(bit);
            const int count = m_counts[length];
            if (code - count < first)
                return m_symbols[static_cast<size_t>(index + code - first)];
            index += count;
            first = (first + count) << 1;
            code <<= 1;
        }
        return -1;
    }

private:
    static constexpr unsigned kFastBits = 10;
    struct Entry {
        uint16_t symbol = 0;
        uint8_t bits = 0; // 0: a longer code
    };
    std::array<uint16_t, kMaxCodeBits + 1> m_counts {};
    std::array<uint16_t, kLiteralCodes> m_symbols {};
    std::array<Entry, 1u << kFastBits> m_fast {};
};

// The zlib header uncompress takes: deflate, a window it can hold, no preset dictionary.
bool IsZlibHeader(uint8_t cmf, uint8_t flg)
{
    // For example 0x78 0x9C passes: method 8, window value 7, dictionary bit clear, and 0x789C is
    // 30876, or 31 * 996.
    return (cmf & 0x0F) == 8 && (cmf >> 4) <= 7 && (flg & 0x20) == 0 && (cmf * 256u + flg) % 31 == 0;
}

// The codes that every fixed block uses. The symbols no stream may use are included because Build
// accepts complete codes only; InflateBlock refuses them when they turn up.
struct FixedCodes {
    HuffmanCode literals;
    HuffmanCode distances;
    FixedCodes()
    {
        std::array<uint8_t, kLiteralCodes> lengths {};
        for (unsigned symbol = 0; symbol < kLiteralCodes; ++symbol)
            lengths[symbol] = symbol < 144 ? 8 : symbol < 256 ? 9 : symbol < 280 ? 7 : 8;
        literals.Build(lengths.data(), kLiteralCodes);
        lengths.fill(5);
        distances.Build(lengths.data(), kDistanceCodes);
    }
};

// Reads a dynamic block's two codes; false when they are wrong or not complete.
bool ReadDynamicCodes(BitReader& bits, HuffmanCode& literals, HuffmanCode& distances)
{
    uint32_t literalCount = 0, distanceCount = 0, lengthCodeCount = 0;
    if (!bits.Read(5, literalCount) || !bits.Read(5, distanceCount) || !bits.Read(4, lengthCodeCount))
        return false;
    literalCount += 257;
    distanceCount += 1;
    lengthCodeCount += 4;
    if (literalCount > 286 || distanceCount > 30)
        return false;
    std::array<uint8_t, kLiteralCodes + kDistanceCodes> lengths {};
    // Lengths that are not sent stay 0, which marks their symbols as unused.
    for (unsigned i = 0; i < lengthCodeCount; ++i) {
        uint32_t length = 0;
        if (!bits.Read(3, length))
            return false;
        lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(length);
    }
    HuffmanCode lengthCode;
    if (!lengthCode.Build(lengths.data(), sizeof kCodeLengthOrder))
        return false;
    const unsigned total = literalCount + distanceCount;
    lengths.fill(0);
    // Literal and distance lengths form one sequence, so a repeat may run across the border
    // between them. Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros
    // and 18 writes 11 to 138.
    for (unsigned index = 0; index < total;) {
        const int symbol = lengthCode.Decode(bits);
        if (symbol < 0)
            return false;
        if (symbol < 16) {
            lengths[index++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint8_t repeated = 0;
        uint32_t times = 0;
        if (symbol == 16) {
            if (index == 0 || !bits.Read(2, times))
                return false;
            repeated = lengths[index - 1];
            times += 3;
        } else if (symbol == 17) {
            if (!bits.Read(3, times))
                return false;
            times += 3;
        } else {
            if (!bits.Read(7, times))
                return false;
            times += 11;
        }
        // Checked before the memset, which would otherwise write lengths beyond the announced
        // total.
        if (index + times > total)
            return false;
        std::memset(lengths.data() + index, repeated, times);
        index += times;
    }
    // A block without an end-of-block code could never finish properly, so it is refused before
    // decoding.
    return lengths[kEndOfBlock] != 0 && literals.Build(lengths.data(), literalCount)
        && distances.Build(lengths.data() + literalCount, distanceCount);
}

// Decodes one block's symbols up to its end; false on anything wrong.
bool InflateBlock(BitReader& bits, const HuffmanCode& literals, const HuffmanCode& distances, uint8_t* out,
    size_t capacity, size_t& written)
{
    for (;;) {
        const int symbol = literals.Decode(bits);
        if (symbol < 0)
            return false;
        if (symbol < static_cast<int>(kEndOfBlock)) {
            if (written == capacity)
                return false;
            out[written++] = static_cast<uint8_t>(symbol);
            continue;
        }
        if (symbol == static_cast<int>(kEndOfBlock))
            return true;
        const unsigned lengthCode = static_cast<unsigned>(symbol) - kFirstLength;
        uint32_t extra = 0;
        if (lengthCode >= kUsableLengths || !bits.Read(kLengthExtra[lengthCode], extra))
            return false;
        // Worked out before the distance is read, because that read overwrites extra.
        const size_t run = kLengthBase[lengthCode] + extra;
        const int distanceCode = distances.Decode(bits);
        if (distanceCode < 0 || distanceCode >= static_cast<int>(kUsableDistances)
            || !bits.Read(kDistanceExtra[distanceCode], extra))
            return false;
        const size_t distance = kDistanceBase[distanceCode] + extra;
        // A match may reach back into earlier blocks, as written runs on across them, but not
        // before the start of out. written never exceeds capacity, so the subtraction cannot wrap.
        if (distance > written || run > capacity - written)
            return false;
        uint8_t* to = out + written;
        const uint8_t* from = to - distance;
        // When the distance is shorter than the run, the source includes bytes this same copy
        // writes, so they must go one at a time in order: distance 2 after "ab" with run 5 gives
        // "ababa". Distance 1 repeats a single byte, which memset does at once.
        if (distance == 1)
            std::memset(to, *from, run);
        else if (distance >= run)
            std::memcpy(to, from, run);
        else
            for (size_t i = 0; i < run; ++i)
                to[i] = from[i];
        written += run;
    }
}

} // namespace

std::optional<size_t> CRunInflater::Inflate(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    constexpr size_t kHeaderBytes = 2;
    constexpr size_t kChecksumBytes = 4;
    constexpr uint32_t kFixedBlock = 1;
    constexpr uint32_t kDynamicBlock = 2;
    if (length < kHeaderBytes || !IsZlibHeader(data[0], data[1]))
        return std::nullopt;
    // Built on first use and only read afterwards, so all calls can share it.
    static const FixedCodes fixed;
    BitReader bits(data + kHeaderBytes, length - kHeaderBytes);
    size_t written = 0;
    HuffmanCode literals;
    HuffmanCode distances;
    for (bool bFinal = false; !bFinal;) {
        uint32_t header = 0;
        if (!bits.Read(3, header))
            return std::nullopt;
        bFinal = (header & 1) != 0;
        // The lowest header bit marks the last block and the two above it give the type: header 3
        // is a final block of type 1. Types 0 and 3 leave bDecoded false and end the call.
        const uint32_t type = header >> 1;
        bool bDecoded = false;
        if (type == kFixedBlock)
            bDecoded = InflateBlock(bits, fixed.literals, fixed.distances, out, capacity, written);
        else if (type == kDynamicBlock)
            bDecoded = ReadDynamicCodes(bits, literals, distances)
                && InflateBlock(bits, literals, distances, out, capacity, written);
        if (!bDecoded)
            return std::nullopt;
    }
    // The checksum starts on a byte boundary, and NextByte counts from behind the zlib header, so
    // the header's size is added back.
    const size_t checksumAt = kHeaderBytes + bits.NextByte();
    if (length < checksumAt + kChecksumBytes)
        return std::nullopt;
    const uint8_t* checksum = data + checksumAt;
    // The checksum is stored highest byte first. Bytes after it are ignored.
    const uint32_t expected = (uint32_t { checksum[0] } << 24) | (uint32_t { checksum[1] } << 16)
        | (uint32_t { checksum[2] } << 8) | checksum[3];
    if (libdeflate_adler32(1, out, written) != expected)
        return std::nullopt;
    return written;
}

#pragma once

// A NUL-terminated text in a fixed array, built without the C library's formatting (which is not safe in
// a signal handler). Text that does not fit is cut; Truncated() tells.

#include <cstddef>
#include <cstdint>

template<size_t N> class FixedText {
public:
    FixedText() { m_sz[0] = 0; }

    FixedText& Append(const char* psz)
    {
        while (*psz)
            Put(*psz++);
        return *this;
    }
    FixedText& AppendDecimal(uint64_t n)
    {
        char digits[20];
        int i = 0;
        do {
            digits[i++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
        while (i)
            Put(digits[--i]);
        return *this;
    }
    // Lower-case hex, zero-padded to nWidth digits.
    FixedText& AppendHex(uint64_t n, int nWidth)
    {
        for (int i = nWidth - 1; i >= 0; --i)
            Put("0123456789abcdef"[(n >> (i * 4)) & 0xf]);
        return *this;
    }
    void Clear()
    {
        m_nLen = 0;
        m_sz[0] = 0;
        m_bTruncated = false;
    }

    const char* c_str() const { return m_sz; }
    size_t size() const { return m_nLen; }
    bool Truncated() const { return m_bTruncated; }

private:
    void Put(char c)
    {
        if (m_nLen + 1 >= N) {
            m_bTruncated = true;
            return;
        }
        m_sz[m_nLen++] = c;
        m_sz[m_nLen] = 0;
    }

    char m_sz[N];
    size_t m_nLen = 0;
    bool m_bTruncated = false;
};

/*
 * Compresses through a thread-local deflate state, so sending threads need no lock between them.
 * The state is either fresh or used: Compress takes a fresh one and leaves it used, and Prepare
 * resets a used one. Prepare on a fresh state does nothing, so calling PrepareNext twice costs one
 * reset.
 */
#include "commands/RecordCompressor.h"

#include <zlib.h>

namespace {

// One deflate state for the life of a thread, set up as compress2 sets up
// its own.
class ThreadDeflater {
public:
    ThreadDeflater() { m_bReady = m_bFresh = deflateInit(&m_stream, Z_DEFAULT_COMPRESSION) == Z_OK; }
    ~ThreadDeflater()
    {
        if (m_bReady)
            deflateEnd(&m_stream);
    }
    ThreadDeflater(const ThreadDeflater&) = delete;
    ThreadDeflater& operator=(const ThreadDeflater&) = delete;

    size_t Compress(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
    {
        if (!Prepare())
            return 0;
        // Cleared before deflate runs, so that a failed or unfinished call also forces a reset
        // before the next one.
        m_bFresh = false;
        m_stream.next_in = const_cast<Bytef*>(data);
        m_stream.avail_in = static_cast<uInt>(length);
        m_stream.next_out = out;
        m_stream.avail_out = static_cast<uInt>(capacity);
        // With Z_FINISH, anything but Z_STREAM_END means the stream is not complete, for example
        // because out is full.
        if (deflate(&m_stream, Z_FINISH) != Z_STREAM_END)
            return 0;
        return capacity - m_stream.avail_out;
    }

    bool Prepare()
    {
        if (m_bReady && !m_bFresh)
            m_bFresh = deflateReset(&m_stream) == Z_OK;
        return m_bReady && m_bFresh;
    }

private:
    z_stream m_stream {};
    bool m_bReady = false;
    bool m_bFresh = false; // reset and not used since
};

ThreadDeflater& Deflater()
{
    thread_local ThreadDeflater deflater;
    return deflater;
}

} // namespace

size_t CRecordCompressor::Compress(const uint8_t* data, size_t length, uint8_t* out, size_t capacity)
{
    return Deflater().Compress(data, length, out, capacity);
}

void CRecordCompressor::PrepareNext()
{
    Deflater().Prepare();
}

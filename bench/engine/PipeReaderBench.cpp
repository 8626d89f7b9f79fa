// What the DevTools pipe reader costs per screencast frame message of about
// 300 kB (a 225 kB JPEG, as a text-heavy 1008x672 page gives): the reader
// as it is (framing with a resumed NUL scan, the frame's fast road, Base64
// decoded into a reused buffer) beside the former road, kept here as the
// baseline: the buffer scanned from its start after every 64 KiB read, the
// whole message parsed as JSON, the params copied and Base64 decoded a byte
// at a time into a fresh string. Also a page call's cost, and what an
// over-long one costs to skip.
#include "platform/engine/chromium/DevToolsClient.h"
#include "platform/engine/chromium/devtools/Base64.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>

namespace {

constexpr size_t kRead = 64 * 1024;

std::string FrameMessage()
{
    std::mt19937 random(7);
    std::string jpeg(225 * 1024, '\0');
    for (char& c : jpeg)
        c = static_cast<char>(random());
    return R"({"method":"Page.screencastFrame","params":{"data":")" + Base64::Encode(jpeg)
        + R"(","metadata":{"offsetTop":0,"pageScaleFactor":1,"deviceWidth":1008,"deviceHeight":672,)"
          R"("scrollOffsetX":0,"scrollOffsetY":0,"timestamp":1797628237.638945,"monotonicTimestamp":997.2},)"
          R"("sessionId":12},"sessionId":"3907C77989F1154B9B7654B1D38FA81F"})"
        + std::string(1, '\0');
}

void FeedInReads(DevToolsClient& client, const std::string& stream)
{
    for (size_t at = 0; at < stream.size(); at += kRead)
        client.Receive(stream.data() + at, std::min(kRead, stream.size() - at));
}

void BM_FrameMessageThroughTheReader(benchmark::State& state)
{
    const std::string message = FrameMessage();
    size_t frames = 0;
    size_t bytes = 0;
    DevToolsClient client([](const std::string&, const std::string&, Json) {}, {},
        [&](ScreencastFrame& frame) {
            ++frames;
            bytes += frame.jpeg.size();
        });
    for (auto _ : state)
        FeedInReads(client, message);
    if (frames != static_cast<size_t>(state.iterations()) || bytes == 0)
        state.SkipWithError("frames were lost");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_FrameMessageThroughTheReader)->Unit(benchmark::kMicrosecond);

// The former reader, step for step.
std::string ByteWiseBase64(const std::string& in)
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
    return out;
}

void BM_FrameMessageThroughTheFormerReader(benchmark::State& state)
{
    const std::string message = FrameMessage();
    std::string buffer;
    size_t bytes = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < message.size(); at += kRead) {
            buffer.append(message.data() + at, std::min(kRead, message.size() - at));
            size_t start = 0;
            for (size_t nul = buffer.find('\0'); nul != std::string::npos; nul = buffer.find('\0', start)) {
                Json parsed = Json::parse(buffer.data() + start, buffer.data() + nul, nullptr, false);
                Json params = parsed.value("params", Json::object()); // the event's copy
                Json posted = params; // the copy into the posted task
                bytes += ByteWiseBase64(posted.value("data", "")).size();
                start = nul + 1;
            }
            buffer.erase(0, start);
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_FrameMessageThroughTheFormerReader)->Unit(benchmark::kMicrosecond);

// A page call of the largest size the renderer script sends, read whole,
// and one 100 times that long, which the reader skips unkept.
void BM_PageCall(benchmark::State& state)
{
    const size_t payload = static_cast<size_t>(state.range(0));
    const std::string message = R"({"method":"Runtime.bindingCalled","params":{"name":"b","payload":")"
        + std::string(payload, 'x') + R"(","executionContextId":2},"sessionId":"S"})" + std::string(1, '\0');
    size_t events = 0;
    DevToolsClient client([&](const std::string&, const std::string&, Json) { ++events; }, {}, {});
    for (auto _ : state)
        FeedInReads(client, message);
    benchmark::DoNotOptimize(events);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * message.size()));
}
BENCHMARK(BM_PageCall)->Arg(1 << 20)->Arg(100 << 20)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

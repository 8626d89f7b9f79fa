// Timing program for how the web process draws pages (not a test): the web
// process and its engine on the display in $DISPLAY, played by this
// program as the main client (one 1008x672 window in the host area), beside
// a bare browser of the same Chromium and switches driven over its pipe with
// Page.startScreencast (jpeg, quality 80, an ack per frame) at the same
// viewport, in the same run, one after the other so they do not compete:
//  - processor time of the web process and its engine tree on a text-heavy
//    animation, a simple animation and a canvas (60 frames/s), against the
//    bare browser's tree, and the floor of the first: what decoding each
//    of the bare browser's frames costs, Huffman decoding apart;
//  - frames/s with the frame-rate limit removed (--disable-frame-rate-limit
//    for both; ours counted on the screen from a block whose colour changes
//    every animation frame, bare as screencast frames received);
//  - click to paint: an XTest press on the window until the screen shows
//    the page's change, against Input.dispatchMouseEvent until the next
//    screencast frame;
//  - key to paint: an XTest key press until the typed letter shows in the
//    window, against Input.dispatchKeyEvent until the next screencast frame;
//  - a still text page on the screen against the engine's lossless capture
//    (differing pixels, PSNR) 300 ms after its load, and when it first
//    equals it; the bare screencast's JPEG frame against the same capture;
//  - 36 resizes, growing and shrinking, of a still page: how many show no
//    picture of the new size within 1.5 s and within 100 ms.
// Prints one Markdown table row per figure. Usage: render_bench [PART...]
// with parts cpu, click, key, still, resize, fps (all when none is named).
#include "BareBrowser.h"
#include "BenchSupport.h"
#include "DirectMainClient.h"
#include "FrameCost.h"
#include "ProcessCpu.h"
#include "ScreenProbe.h"

#include "platform/engine/chromium/devtools/Base64.h"
#include "platform/engine/chromium/view/JpegDecoder.h"
#include "platform/engine/chromium/view/PngDecoder.h"
#include "tools/mainclient/StaticFileServer.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using bench::BareBrowser;
using bench::Clock;
using bench::Fail;
using bench::Format;
using bench::MillisSince;
using bench::Picture;
using bench::Row;

namespace {

constexpr int kWidth = 1008;
constexpr int kHeight = 672;
constexpr int kCpuSeconds = 5;
constexpr int kFpsSeconds = 5;
constexpr int kClicks = 60;
constexpr int kKeys = 60;
constexpr int kResizes = 36;
constexpr uint32_t kWhite = 0xffffff;
constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kBlue = 0x0000ff;
const char* const kUnlimited[] = { "--disable-frame-rate-limit", "--disable-gpu-vsync" };

struct Size {
    int width;
    int height;
};
// Growing and shrinking, in both directions and in one.
const Size kSizes[]
    = { { 800, 600 }, { 1008, 672 }, { 640, 480 }, { 960, 640 }, { 720, 540 }, { 1000, 672 } };

void Say(const std::string& what)
{
    std::fprintf(stderr, "render_bench: %s\n", what.c_str());
}

void Sleep(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

std::string FromBase64(const std::string& text)
{
    std::vector<unsigned char> bytes;
    Base64::Decode(text, bytes);
    return std::string(bytes.begin(), bytes.end());
}

// BGRA bytes as 0xRRGGBB words.
Picture FromBgra(const std::vector<uint8_t>& bgra, int width, int height)
{
    Picture picture { width, height, {} };
    picture.pixels.reserve(static_cast<size_t>(width) * height);
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
        picture.pixels.push_back(static_cast<uint32_t>(bgra[i + 2] << 16 | bgra[i + 1] << 8 | bgra[i]));
    return picture;
}

Picture DecodePng(const std::string& png)
{
    const auto* data = reinterpret_cast<const uint8_t*>(png.data());
    int width = 0;
    int height = 0;
    if (!PngDecoder::ReadSize(data, png.size(), width, height))
        return {};
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    if (!PngDecoder::Decode(data, png.size(), bgra.data(), width * 4, width, height))
        return {};
    return FromBgra(bgra, width, height);
}

Picture DecodeJpeg(const std::string& jpeg)
{
    JpegDecoder decoder;
    const auto* data = reinterpret_cast<const uint8_t*>(jpeg.data());
    int width = 0;
    int height = 0;
    if (!decoder.ReadSize(data, jpeg.size(), width, height))
        return {};
    std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
    if (!decoder.Decode(data, jpeg.size(), bgra.data(), width * 4, width, height))
        return {};
    return FromBgra(bgra, width, height);
}

// The bare browser's screencast frames as they arrive (reader thread).
class BareFrames {
public:
    void On(const ScreencastFrame& frame)
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_width = static_cast<int>(frame.metadata.deviceWidth);
        m_height = static_cast<int>(frame.metadata.deviceHeight);
        m_jpeg.assign(frame.jpeg.begin(), frame.jpeg.end());
        m_cv.notify_all();
    }
    long Count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }
    std::string LastJpeg()
    {
        std::lock_guard lock(m_mutex);
        return m_jpeg;
    }
    // Waits for a frame after the `seen`th, of the given size when given.
    bool WaitAfter(long seen, int ms, int width = 0, int height = 0)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(ms),
            [&] { return m_count > seen && (width == 0 || (m_width == width && m_height == height)); });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    long m_count = 0;
    int m_width = 0;
    int m_height = 0;
    std::string m_jpeg;
};

// The bare browser with one page at our window's size, its screencast on.
class BareView {
public:
    BareView(const std::string& url, std::vector<std::string> switches = {})
        : m_browser(switches)
    {
        m_browser.SetFrameHook([this](const ScreencastFrame& frame) { frames.On(frame); });
        m_session = m_browser.NewPage(url);
        Resize(kWidth, kHeight);
        m_browser.Call("Page.startScreencast",
            { { "format", "jpeg" }, { "quality", 80 }, { "everyNthFrame", 1 } }, m_session);
    }
    void Load(const std::string& url) { m_browser.Navigate(m_session, url); }
    void Resize(int width, int height)
    {
        m_browser.Post("Emulation.setDeviceMetricsOverride",
            { { "width", width }, { "height", height }, { "deviceScaleFactor", 1 }, { "mobile", false } },
            m_session);
    }
    // A key typing `letter` (a-z), down then up, as our layer sends it.
    void Type(char letter)
    {
        const std::string text(1, letter);
        const std::string code = std::string("Key") + static_cast<char>(letter - 'a' + 'A');
        const int keyCode = letter - 'a' + 'A';
        m_browser.Post("Input.dispatchKeyEvent",
            { { "type", "keyDown" }, { "key", text }, { "code", code }, { "windowsVirtualKeyCode", keyCode },
                { "text", text }, { "unmodifiedText", text } },
            m_session);
        m_browser.Post("Input.dispatchKeyEvent",
            { { "type", "keyUp" }, { "key", text }, { "code", code }, { "windowsVirtualKeyCode", keyCode } },
            m_session);
    }
    void Erase()
    {
        for (const char* type : { "rawKeyDown", "keyUp" })
            m_browser.Post("Input.dispatchKeyEvent",
                { { "type", type }, { "key", "Backspace" }, { "code", "Backspace" },
                    { "windowsVirtualKeyCode", 8 } },
                m_session);
    }
    void Click(int x, int y)
    {
        for (const char* type : { "mousePressed", "mouseReleased" })
            m_browser.Post("Input.dispatchMouseEvent",
                { { "type", type }, { "x", x }, { "y", y }, { "button", "left" }, { "buttons", 1 },
                    { "clickCount", 1 } },
                m_session);
    }
    Picture Capture()
    {
        Json shot = m_browser.Call("Page.captureScreenshot", { { "format", "png" } }, m_session);
        return DecodePng(FromBase64(shot.value("data", "")));
    }
    pid_t Pid() const { return m_browser.Pid(); }

    BareFrames frames;

private:
    BareBrowser m_browser;
    std::string m_session;
};

// Our web process with one window of kWidth x kHeight in the host area.
class OursView {
public:
    OursView(const fs::path& folder, const std::string& origin)
        : m_client(folder)
        , m_origin(origin)
        , probe(m_client.Windows().GetDisplay())
    {
        m_client.Send("create 1 " + origin + "/blank.html 0,0," + std::to_string(kWidth) + ","
            + std::to_string(kHeight));
        if (!m_client.WaitEvent(258, 1, 30000, "title", "blank"))
            Fail("our window did not load its first page");
        probe.ToScreen(m_client.Windows().HostArea(), x, y);
        m_client.Idle(300);
    }
    void Load(const std::string& page, const std::string& title)
    {
        m_client.Send("load 1 " + m_origin + "/" + page);
        if (!m_client.WaitEvent(258, 1, 30000, "title", title))
            Fail("our window did not load " + page);
    }
    void Resize(int width, int height)
    {
        m_client.Send("resize 1 0,0," + std::to_string(width) + "," + std::to_string(height));
    }
    void Idle(int ms) { m_client.Idle(ms); }
    void Drain() { m_client.Windows().ProcessEvents(); }
    Display* GetDisplay() { return m_client.Windows().GetDisplay(); }
    pid_t Pid() const { return m_client.WebProcessPid(); }
    // What the window shows.
    uint32_t Pixel(int px, int py) const { return probe.Pixel(x + px, y + py); }
    Picture Read(int width, int height) const { return probe.Read(x, y, width, height); }

    bench::DirectMainClient m_client;
    const std::string m_origin;
    bench::ScreenProbe probe;
    int x = 0; // the window's place on the screen
    int y = 0;
};

struct Cpu {
    double web = 0; // % of a core
    double tree = 0; // web process and engine
};

Cpu MeasureCpu(pid_t root, const std::function<void(int)>& idle)
{
    idle(1000);
    const double webBefore = bench::ProcessCpuSeconds(root);
    const bench::CpuTimes before = bench::TreeCpuTimes(root);
    const auto start = Clock::now();
    idle(kCpuSeconds * 1000);
    const double seconds = MillisSince(start) / 1000;
    const bench::CpuTimes after = bench::TreeCpuTimes(root);
    return { (bench::ProcessCpuSeconds(root) - webBefore) / seconds * 100,
        bench::CpuSpent(before, after) / seconds * 100 };
}

template<typename Condition> double MillisUntil(const Condition& condition, int boundMs)
{
    const auto start = Clock::now();
    while (!condition()) {
        if (MillisSince(start) > boundMs)
            return -1;
        std::this_thread::sleep_for(std::chrono::microseconds(250));
    }
    return MillisSince(start);
}

// Our window shows the edges page at width x height.
bool ShowsSize(const OursView& ours, int width, int height)
{
    return bench::Near(ours.Pixel(width - 3, height - 3), kBlue, 40)
        && bench::Near(ours.Pixel(width - 14, height - 14), kWhite, 40)
        && bench::Near(ours.Pixel(width - 3, height / 2), kBlue, 40);
}

struct Resizes {
    int missedLong = 0; // no picture within 1.5 s
    int missedShort = 0; // within 100 ms
    std::vector<double> ms;
};

void Count(Resizes& resizes, double ms)
{
    if (ms < 0 || ms > 1500)
        ++resizes.missedLong;
    if (ms < 0 || ms > 100)
        ++resizes.missedShort;
    if (ms >= 0)
        resizes.ms.push_back(ms);
}

std::string CpuText(const Cpu& cpu)
{
    return Format("%.0f %%", cpu.web) + Format(" + %.0f %%", cpu.tree - cpu.web);
}

std::string WriteUnlimitedBrowser(const fs::path& folder)
{
    const char* browser = std::getenv("ZUMBRA_BROWSER");
    const fs::path script = folder / "chromium-unlimited";
    std::ofstream out(script);
    out << "#!/bin/sh\nexec " << (browser && *browser ? browser : "/usr/lib/chromium/chromium");
    for (const char* s : kUnlimited)
        out << " " << s;
    out << " \"$@\"\n";
    out.close();
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
}

// Colour changes of our counter block over kFpsSeconds: pictures shown per second.
double OursFramesPerSecond(OursView& ours)
{
    uint32_t last = ours.Pixel(16, 16);
    long changes = 0;
    const auto start = Clock::now();
    while (MillisSince(start) < kFpsSeconds * 1000) {
        const uint32_t now = ours.Pixel(16, 16);
        if (!bench::Near(now, last, 24)) {
            ++changes;
            last = now;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(400));
    }
    return static_cast<double>(changes) / (MillisSince(start) / 1000);
}

void MeasureProcessorTime(OursView& ours, BareView& bare, const std::string& origin)
{
    struct Page {
        const char* file;
        const char* title;
        const char* what;
    };
    const Page pages[] = { { "text-animation.html", "text animation", "text-heavy animation at 60 fps" },
        { "simple-animation.html", "simple animation", "simple animation" },
        { "canvas.html", "canvas", "canvas" } };
    for (const Page& page : pages) {
        Say(std::string("processor time, ") + page.what);
        // Ours, bare, bare, ours: the machine's load drifts alike for both.
        Cpu oursCpu, bareCpu;
        long bareFrames = 0;
        double bareSeconds = 0;
        std::string bareJpeg; // the bare browser's last frame of the page
        for (int round = 0; round < 4; ++round) {
            const bool isOurs = round == 0 || round == 3;
            Cpu cpu;
            if (isOurs) {
                ours.Load(page.file, page.title);
                cpu = MeasureCpu(ours.Pid(), [&](int ms) { ours.Idle(ms); });
                ours.Load("blank.html", "blank");
            } else {
                bare.Load(origin + "/" + page.file);
                const long framesBefore = bare.frames.Count();
                const auto start = Clock::now();
                cpu = MeasureCpu(bare.Pid(), Sleep);
                bareSeconds += MillisSince(start) / 1000;
                bareFrames += bare.frames.Count() - framesBefore;
                bareJpeg = bare.frames.LastJpeg();
                bare.Load(origin + "/blank.html");
            }
            Cpu& sum = isOurs ? oursCpu : bareCpu;
            sum.web += cpu.web / 2;
            sum.tree += cpu.tree / 2;
        }
        const bool first = &page == &pages[0];
        Row(std::string("CPU, web process + engine tree, ") + page.what, CpuText(oursCpu),
            Format("bare %.0f %%", bareCpu.tree), Format("%.2fx", oursCpu.tree / bareCpu.tree),
            first ? "<= 1.1x" : "-");
        if (!first)
            continue;
        Row("the web process alone, text-heavy animation", Format("%.0f %% of a core", oursCpu.web), "-", "-",
            "<= 25 %");
        // What the web process cannot avoid: decoding every frame it shows.
        bench::FrameCost cost;
        if (!bench::MeasureFrameCost(bareJpeg, cost))
            continue;
        Row("per text-animation frame" + Format(" (%.0f kB JPEG)", static_cast<double>(bareJpeg.size()) / 1000)
                + ": Base64 / Huffman decoding / the rest of the decode",
            Format("%.2f", cost.base64Ms) + Format(" / %.2f", cost.huffmanMs)
                + Format(" / %.2f ms", cost.wholeMs - cost.huffmanMs),
            "-", "-", "-");
        const double framesPerSecond = bareSeconds > 0 ? bareFrames / bareSeconds : 0;
        const double floor = (cost.base64Ms + cost.wholeMs) * framesPerSecond / 10; // % of a core
        Row("the floor of that: Base64 and decode of every frame, text-heavy animation",
            Format("%.0f %% of a core", floor) + Format(" at %.0f frames/s", framesPerSecond),
            Format("bare %.0f %%", bareCpu.tree), Format("%.2fx", (bareCpu.tree + floor) / bareCpu.tree),
            "<= 1.1x");
    }
}

// Each press turns the page black or white; clicks come 100-400 ms apart.
void MeasureClickToPaint(OursView& ours, BareView& bare, const std::string& origin)
{
    Say("click to paint");
    std::mt19937 random(15);
    std::uniform_int_distribution<int> pause(100, 400);
    constexpr int kWarmUp = 5;
    const int probeX = kWidth * 3 / 4;
    const int probeY = kHeight * 3 / 4;
    std::vector<double> oursMs, bareMs;
    ours.Load("click.html", "click");
    ours.Idle(500);
    Display* display = ours.GetDisplay();
    XTestFakeMotionEvent(display, -1, ours.x + kWidth / 4, ours.y + kHeight / 4, 0);
    XFlush(display);
    for (int i = 0; i < kClicks + kWarmUp; ++i) {
        Sleep(pause(random));
        ours.Drain();
        const uint32_t target = bench::Near(ours.Pixel(probeX, probeY), kWhite, 60) ? kBlack : kWhite;
        const auto start = Clock::now();
        XTestFakeButtonEvent(display, 1, True, 0);
        XTestFakeButtonEvent(display, 1, False, 0);
        XFlush(display);
        MillisUntil([&] { return bench::Near(ours.Pixel(probeX, probeY), target, 60); }, 2000);
        if (i >= kWarmUp)
            oursMs.push_back(MillisSince(start));
    }
    ours.Load("blank.html", "blank");
    bare.Load(origin + "/click.html");
    Sleep(500);
    for (int i = 0; i < kClicks + kWarmUp; ++i) {
        Sleep(pause(random));
        const long seen = bare.frames.Count();
        const auto start = Clock::now();
        bare.Click(kWidth / 4, kHeight / 4);
        bare.frames.WaitAfter(seen, 2000);
        if (i >= kWarmUp)
            bareMs.push_back(MillisSince(start));
    }
    bare.Load(origin + "/blank.html");
    const double p50 = bench::Percentile(oursMs, 0.5), p90 = bench::Percentile(oursMs, 0.9);
    const double bareP50 = bench::Percentile(bareMs, 0.5), bareP90 = bench::Percentile(bareMs, 0.9);
    Row("click (XTest) to paint, p50 / p90", Format("%.1f", p50) + Format(" / %.1f ms", p90),
        Format("bare %.1f", bareP50) + Format(" / %.1f ms", bareP90),
        Format("%.2f", p50 / bareP50) + Format(" / %.2fx", p90 / bareP90), "<= 1.1x");
}

// Dark pixels across the first letter's cell of key.html (row 150, through
// every lower-case letter) as the screen shows it.
long DarkInFirstCell(const OursView& ours)
{
    const Picture row = ours.probe.Read(ours.x, ours.y + 150, 180, 1);
    long dark = 0;
    for (uint32_t pixel : row.pixels)
        dark += (pixel & 0xff) < 0x40 ? 1 : 0;
    return dark;
}

// Each round types a letter into an empty field and times it until it
// shows, then erases it (untimed); keys come 100-400 ms apart.
void MeasureKeyToPaint(OursView& ours, BareView& bare, const std::string& origin)
{
    Say("key to paint");
    std::mt19937 random(16);
    std::uniform_int_distribution<int> pause(100, 400);
    constexpr int kWarmUp = 5;
    constexpr long kShown = 10; // pixels of ink on the row
    std::vector<double> oursMs, bareMs;
    ours.Load("key.html", "key");
    Display* display = ours.GetDisplay();
    // A click gives the window the keyboard, as a person's would.
    XTestFakeMotionEvent(display, -1, ours.x + kWidth / 2, ours.y + 150, 0);
    XTestFakeButtonEvent(display, 1, True, 0);
    XTestFakeButtonEvent(display, 1, False, 0);
    XFlush(display);
    ours.Idle(500);
    const KeyCode backspace = XKeysymToKeycode(display, XK_BackSpace);
    auto tap = [&](KeyCode code) {
        XTestFakeKeyEvent(display, code, True, 0);
        XTestFakeKeyEvent(display, code, False, 0);
        XFlush(display);
    };
    for (int i = 0; i < kKeys + kWarmUp; ++i) {
        Sleep(pause(random));
        ours.Drain();
        // A letter whose erase came too late would show at once and time
        // nothing: erase it first, and leave out a round that still begins
        // with ink.
        for (int tries = 0; tries < 3 && DarkInFirstCell(ours) > 0; ++tries) {
            tap(backspace);
            MillisUntil([&] { return DarkInFirstCell(ours) == 0; }, 500);
        }
        if (DarkInFirstCell(ours) > 0)
            continue;
        const KeyCode letter = XKeysymToKeycode(display, XK_a + static_cast<KeySym>(i % 26));
        const auto start = Clock::now();
        tap(letter);
        const bool shown = MillisUntil([&] { return DarkInFirstCell(ours) > kShown; }, 2000) >= 0;
        if (i >= kWarmUp && shown)
            oursMs.push_back(MillisSince(start));
        tap(backspace);
        MillisUntil([&] { return DarkInFirstCell(ours) == 0; }, 2000);
    }
    ours.Load("blank.html", "blank");
    bare.Load(origin + "/key.html");
    bare.Click(kWidth / 2, 150);
    Sleep(500);
    for (int i = 0; i < kKeys + kWarmUp; ++i) {
        Sleep(pause(random));
        const long seen = bare.frames.Count();
        const auto start = Clock::now();
        bare.Type(static_cast<char>('a' + i % 26));
        const bool framed = bare.frames.WaitAfter(seen, 2000);
        if (i >= kWarmUp && framed)
            bareMs.push_back(MillisSince(start));
        Sleep(50);
        bare.Erase();
    }
    bare.Load(origin + "/blank.html");
    if (oursMs.empty() || bareMs.empty())
        Fail("key to paint: no key showed");
    const double p50 = bench::Percentile(oursMs, 0.5), p90 = bench::Percentile(oursMs, 0.9);
    const double bareP50 = bench::Percentile(bareMs, 0.5), bareP90 = bench::Percentile(bareMs, 0.9);
    Row("key (XTest) to the typed letter's pixels, p50 / p90",
        Format("%.1f", p50) + Format(" / %.1f ms", p90),
        Format("bare %.1f", bareP50) + Format(" / %.1f ms", bareP90),
        Format("%.2f", p50 / bareP50) + Format(" / %.2fx", p90 / bareP90), "<= 1.2x at p50");
}

// The still page's picture on the screen from its load on, against the
// engine's capture: at 300 ms after the last picture before the final one,
// and when it first equals the capture.
void MeasureStillText(OursView& ours, BareView& bare, const std::string& origin)
{
    Say("still text");
    bare.Load(origin + "/static-text.html");
    Sleep(800);
    const Picture capture = bare.Capture();
    const bench::Difference bareFrame = bench::Compare(DecodeJpeg(bare.frames.LastJpeg()), capture);
    bare.Load(origin + "/blank.html");

    ours.Load("static-text.html", "static text");
    const auto loaded = Clock::now();
    struct Seen {
        double ms;
        Picture picture;
    };
    std::vector<Seen> seen; // each new picture on the screen, with its time
    while (MillisSince(loaded) < 2000) {
        Picture now = ours.Read(kWidth, kHeight);
        const double ms = MillisSince(loaded);
        if (seen.empty() || now.pixels != seen.back().picture.pixels)
            seen.push_back({ ms, std::move(now) });
        Sleep(3);
    }
    ours.Load("blank.html", "blank");
    // The last change before the final picture, and the final picture.
    const size_t last = seen.size() - 1;
    const double changed = last > 0 ? seen[last - 1].ms : 0;
    double equalMs = -1;
    for (const Seen& s : seen)
        if (equalMs < 0 && bench::Compare(s.picture, capture).differing == 0)
            equalMs = s.ms;
    bench::Difference at300;
    for (const Seen& s : seen)
        if (s.ms <= changed + 300)
            at300 = bench::Compare(s.picture, capture);
    const std::string psnr = std::isinf(at300.psnr) ? std::string("lossless") : Format("%.1f dB", at300.psnr);
    Row("a still text page against a lossless capture, 300 ms after its last change",
        std::to_string(at300.differing) + " px differ (" + psnr + "); equal "
            + (equalMs < 0 ? std::string("never")
                           : Format("%.0f ms after the last change", equalMs - changed)),
        "bare screencast frame " + std::to_string(bareFrame.differing)
            + Format(" px differ (%.1f dB)", bareFrame.psnr),
        "-", "0 px within 300 ms");
}

void MeasureResizes(OursView& ours, BareView& bare, const std::string& origin)
{
    Say("resizes");
    Resizes oursResizes, bareResizes;
    ours.Load("edges.html", "edges");
    ours.Idle(300);
    for (int i = 0; i < kResizes; ++i) {
        const Size size = kSizes[i % std::size(kSizes)];
        ours.Resize(size.width, size.height);
        const double ms = MillisUntil([&] { return ShowsSize(ours, size.width, size.height); }, 1600);
        Count(oursResizes, ms);
        if (ms < 0 || ms > 100)
            Say(Format("our resize to %.0f", size.width) + Format("x%.0f", size.height)
                + Format(": %.0f ms", ms));
        Sleep(200);
        ours.Drain();
    }
    ours.Resize(kWidth, kHeight);
    ours.Load("blank.html", "blank");
    bare.Load(origin + "/edges.html");
    Sleep(300);
    for (int i = 0; i < kResizes; ++i) {
        const Size size = kSizes[i % std::size(kSizes)];
        const long seen = bare.frames.Count();
        const auto start = Clock::now();
        bare.Resize(size.width, size.height);
        Count(bareResizes,
            bare.frames.WaitAfter(seen, 1600, size.width, size.height) ? MillisSince(start) : -1);
        Sleep(200);
    }
    bare.Resize(kWidth, kHeight);
    bare.Load(origin + "/blank.html");
    Row("resizes with no picture at the new size within 1.5 s (within 100 ms), of 36",
        std::to_string(oursResizes.missedLong) + " (" + std::to_string(oursResizes.missedShort) + ")",
        "bare " + std::to_string(bareResizes.missedLong) + " (" + std::to_string(bareResizes.missedShort)
            + ")",
        "-", "0 (0)");
    Row("resize to a picture at the new size, p50 / p90 of those that came",
        Format("%.0f", bench::Percentile(oursResizes.ms, 0.5))
            + Format(" / %.0f ms", bench::Percentile(oursResizes.ms, 0.9)),
        "bare " + Format("%.0f", bench::Percentile(bareResizes.ms, 0.5))
            + Format(" / %.0f ms", bench::Percentile(bareResizes.ms, 0.9)),
        "-", "<= 100 ms");
}

// With the frame-rate limit removed, for both; a web process and a bare
// browser of their own.
void MeasureUnlimitedFrameRate(const fs::path& dir, const std::string& origin)
{
    Say("frames/s without the frame-rate limit");
    double oursFps = 0;
    {
        setenv("ZUMBRA_BROWSER", WriteUnlimitedBrowser(dir).c_str(), 1);
        OursView ours(dir / "unlimited", origin);
        unsetenv("ZUMBRA_BROWSER");
        ours.Load("text-animation.html", "text animation");
        ours.Idle(1000);
        oursFps = OursFramesPerSecond(ours);
    }
    BareView bare(origin + "/text-animation.html", { std::begin(kUnlimited), std::end(kUnlimited) });
    Sleep(1000);
    const long before = bare.frames.Count();
    const auto start = Clock::now();
    Sleep(kFpsSeconds * 1000);
    const double bareFps = static_cast<double>(bare.frames.Count() - before) / (MillisSince(start) / 1000);
    Row("frames/s with the frame-rate limit removed (text animation)", Format("%.1f", oursFps),
        Format("bare %.1f", bareFps), Format("%.2fx", oursFps / bareFps), ">= 0.97x");
}

} // namespace

int main(int argc, char** argv)
{
    bench::SetProgramName("render_bench");
    if (!std::getenv("DISPLAY"))
        Fail("needs an X display in $DISPLAY (scripts/bench starts one)");
    if (!std::getenv("ZUMBRA_BIN_DIR"))
        setenv("ZUMBRA_BIN_DIR", fs::read_symlink("/proc/self/exe").parent_path().c_str(), 1);
    std::set<std::string> parts(argv + 1, argv + argc);
    for (const std::string& part : parts)
        if (part != "cpu" && part != "click" && part != "key" && part != "still" && part != "resize"
            && part != "fps")
            Fail("unknown part '" + part + "' (cpu, click, key, still, resize, fps; none for all)");
    auto wanted = [&](const char* part) { return parts.empty() || parts.count(part) > 0; };
    char dir[] = "/tmp/zumbra-render-bench-XXXXXX";
    if (!mkdtemp(dir))
        Fail("no temporary folder");
    // Held for the whole run: Xvfb resets itself when its last client goes,
    // and the next connection would then be refused for a moment.
    Display* keepServer = XOpenDisplay(nullptr);
    if (!keepServer)
        Fail("cannot open the display in $DISPLAY");
    mainclient::StaticFileServer server;
    std::string error;
    if (!server.Start(ZUMBRA_BENCH_PAGES, error))
        Fail("no page server: " + error);
    const std::string origin = server.Origin();
    if (wanted("cpu") || wanted("click") || wanted("key") || wanted("still") || wanted("resize")) {
        OursView ours(fs::path(dir) / "ours", origin);
        BareView bare(origin + "/blank.html");
        if (wanted("cpu"))
            MeasureProcessorTime(ours, bare, origin);
        if (wanted("click"))
            MeasureClickToPaint(ours, bare, origin);
        if (wanted("key"))
            MeasureKeyToPaint(ours, bare, origin);
        if (wanted("still"))
            MeasureStillText(ours, bare, origin);
        if (wanted("resize"))
            MeasureResizes(ours, bare, origin);
    }
    if (wanted("fps"))
        MeasureUnlimitedFrameRate(dir, origin);
    fs::remove_all(dir);
    XCloseDisplay(keepServer);
    return 0;
}

// Timing program for the whole system (not a test): the web process and its
// browser engine on the display in $DISPLAY, with this program playing the
// main client over the real channel (the stand-in's window, encoder and
// launcher pieces, without its session pipes), measured beside a bare browser
// driven over its DevTools pipe on the same machine:
//  - a page call: from sending the main client's ready-made script record
//    (its encoding and compression are the main client's, not timed) whose
//    script makes the page call "js_entergame", until the event is at the
//    main client, so the web process's receive, decompression, dispatch,
//    evaluation, binding call and event send; beside it the bare binding
//    round trip (Runtime.evaluate calling a binding, until
//    Runtime.bindingCalled arrives); and the same call through the stand-in
//    program, to show what its session pipes add (that row also holds the
//    stand-in's encoding and compression of the record);
//  - create -> load end: CMD_SRV_CREATE until CMD_CLIENT_LOAD_END of the
//    page; beside it a bare new page navigated to the same URL, until its
//    load event;
//  - idle processor time and wake-ups per second of the web process itself
//    (its threads, not the engine's processes) with one page shown;
//  - resident memory of the web process (engine excluded) with 1 and 10
//    windows.
// Prints one Markdown table row per figure. Usage: system_bench [rounds]
#include "platform/engine/chromium/DevToolsClient.h"
#include "tests/e2e/StandInProcess.h"
#include "tools/mainclient/CommandEncoder.h"
#include "tools/mainclient/EventDecoder.h"
#include "tools/mainclient/MainClientChannel.h"
#include "tools/mainclient/SessionCommand.h"
#include "tools/mainclient/StandInWindows.h"
#include "tools/mainclient/StaticFileServer.h"
#include "tools/mainclient/WebProcessLauncher.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using e2e::EventMatch;
using e2e::StandInProcess;

namespace {

constexpr int kWindows = 10;
constexpr int kIdleSeconds = 10;

double MillisSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double P99(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() * 99 / 100];
}

void Row(const std::string& what, const std::string& value, const std::string& baseline,
    const std::string& ratio, const std::string& goal)
{
    std::printf("| %s | %s | %s | %s | %s |\n", what.c_str(), value.c_str(), baseline.c_str(), ratio.c_str(),
        goal.c_str());
    std::fflush(stdout);
}

std::string Format(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

[[noreturn]] void Fail(const std::string& why)
{
    std::fprintf(stderr, "system_bench: %s\n", why.c_str());
    std::exit(1);
}

// The bare browser: the same executable and switches as the engine's, and
// nothing of ours in between.
class BareBrowser {
public:
    BareBrowser()
        : m_client(
            [this](const std::string& session, const std::string& method, Json params) {
                std::lock_guard lock(m_mutex);
                m_events.push_back({ session, method, std::move(params) });
                m_cv.notify_all();
            },
            [] {})
    {
        char dir[] = "/tmp/zumbra-bench-XXXXXX";
        m_profile = mkdtemp(dir) ? dir : "";
        std::vector<std::string> args = { "--headless=new", "--remote-debugging-pipe", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-gpu", "--user-data-dir=" + m_profile, "--disable-site-isolation-trials",
            "--disable-features=IsolateOrigins,site-per-process,WebUIOmniboxPopup,WebUIOmniboxAimPopup,"
            "WebUIOmniboxFullPopup,SpareRendererForSitePerProcess",
            "about:blank" };
        if (geteuid() == 0)
            args.insert(args.end() - 1, "--no-sandbox");
        const char* browser = std::getenv("ZUMBRA_BROWSER");
        std::string error;
        if (!m_client.Start(
                browser && *browser ? browser : "/usr/lib/chromium/chromium", args, true, 20000, error))
            Fail("the bare browser did not start: " + error);
    }
    ~BareBrowser()
    {
        m_client.Stop(1000);
        if (!m_profile.empty())
            fs::remove_all(m_profile);
    }

    // A new page attached with Page and Runtime enabled; its session id.
    std::string NewPage(const std::string& url)
    {
        auto target = Call("Target.createTarget", { { "url", "about:blank" } });
        auto attached
            = Call("Target.attachToTarget", { { "targetId", target["targetId"] }, { "flatten", true } });
        const std::string session = attached["sessionId"];
        Call("Page.enable", Json::object(), session);
        Call("Runtime.enable", Json::object(), session);
        Call("Page.setLifecycleEventsEnabled", { { "enabled", true } }, session);
        const Json navigation = Call("Page.navigate", { { "url", url } }, session);
        // The load of this navigation, not a late one of about:blank.
        WaitEvent(session, "Page.lifecycleEvent", [&](const Json& p) {
            return p.value("name", "") == "load"
                && p.value("loaderId", "") == navigation.value("loaderId", "");
        });
        return session;
    }

    Json Call(const std::string& method, Json params, const std::string& session = {})
    {
        DevToolsReply reply = m_client.SendAndWait(method, std::move(params), session);
        if (!reply.ok)
            Fail(method + " failed: " + reply.error);
        return reply.result;
    }
    void Post(const std::string& method, Json params, const std::string& session)
    {
        m_client.Send(method, std::move(params), session, {}, static_cast<CefThreadId>(-1));
    }

    Json WaitEvent(
        const std::string& session, const std::string& method,
        const std::function<bool(const Json&)>& wanted = [](const Json&) { return true; })
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            for (auto it = m_events.begin(); it != m_events.end(); ++it) {
                if (it->session == session && it->method == method && wanted(it->params)) {
                    Json params = std::move(it->params);
                    m_events.erase(m_events.begin(), it + 1);
                    return params;
                }
            }
            const size_t seen = m_events.size();
            if (!m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_events.size() != seen; }))
                Fail("no " + method + " from the bare browser");
        }
    }

private:
    struct Event {
        std::string session;
        std::string method;
        Json params;
    };
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Event> m_events;
    std::string m_profile;
    DevToolsClient m_client;
};

// The main client's part played by this program itself, over the channel
// library and the stand-in's window, encoder and launcher pieces, so that the
// figures hold nothing but the web process and its engine.
class DirectMainClient {
public:
    DirectMainClient(const fs::path& folder)
    {
        std::string error;
        m_windows = mainclient::StandInWindows::Create(mainclient::WindowLayout {}, "system_bench", error);
        if (!m_windows)
            Fail("no windows: " + error);
        if (!m_server.Start(ZUMBRA_E2E_PAGES, error))
            Fail("no page server: " + error);
        if (!m_channel.Open())
            Fail("no channel port");
        mainclient::StandInHandles handles;
        handles.topLevel = static_cast<commands::WireHandle>(m_windows->TopLevel());
        handles.hostArea = static_cast<commands::WireHandle>(m_windows->HostArea());
        handles.parking = static_cast<commands::WireHandle>(m_windows->Parking());
        handles.dragWindow = handles.topLevel;
        handles.hostWidth = 1000;
        handles.hostHeight = 660;
        m_encoder = std::make_unique<mainclient::CommandEncoder>(mainclient::AnsiEncoder(), handles);
        mainclient::LaunchIdentity identity;
        identity.processId = static_cast<uint32_t>(getpid());
        identity.threadId = static_cast<uint32_t>(syscall(SYS_gettid));
        identity.port = static_cast<uint16_t>(m_channel.Port());
        identity.serverTime = static_cast<uint32_t>(time(nullptr));
        // The web process keeps its logs and working files in the bench's folder.
        fs::create_directories(folder / "root");
        fs::create_directories(folder / "work");
        setenv("ZUMBRA_DATA_ROOT", (folder / "root").c_str(), 1);
        setenv("ZUMBRA_STATISTICS_HOST", "0.0.0.0", 1);
        const fs::path cwd = fs::current_path();
        fs::current_path(folder / "work");
        const bool started
            = m_webProcess.Start((fs::path(std::getenv("ZUMBRA_BIN_DIR")) / "zumbrahomepage").string(),
                mainclient::WebProcessLauncher::BuildArguments(identity, {}), error);
        fs::current_path(cwd);
        if (!started)
            Fail(error);
        m_channel.SetPeerProcessId(m_webProcess.Pid());
        if (!WaitEvent(256, 0, 20000))
            Fail("the web process did not connect");
        Send("enable");
        Send("windows");
    }
    ~DirectMainClient()
    {
        Send("finish");
        for (int waited = 0; !m_webProcess.Poll() && !m_webProcess.Exit() && waited < 10000; waited += 10)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        m_webProcess.Signal(9);
    }

    pid_t WebProcessPid() const { return m_webProcess.Pid(); }
    std::string Origin() const { return m_server.Origin(); }

    void Send(const std::string& line) { SendEncoded(Encode(line)); }

    // The compressed record of a session line. Apart from sending so that
    // timings can leave out the main client's own encoding: a script record
    // is a fixed 100 KiB field, whose compression alone takes longer than the
    // bare baseline's whole round trip.
    std::vector<uint8_t> Encode(const std::string& line)
    {
        mainclient::ParsedLine parsed = mainclient::ParseSessionLine(line);
        if (!parsed.command)
            Fail("not a command: " + line);
        mainclient::EncodedCommand encoded = m_encoder->Encode(*parsed.command);
        if (!encoded.error.empty())
            Fail(encoded.error);
        return mainclient::CompressRecord(encoded.record);
    }
    void SendEncoded(const std::vector<uint8_t>& payload)
    {
        if (m_channel.SendData(payload) < 0)
            Fail("cannot send a command");
    }

    // Waits for event `code` of window `id` whose decoded `field` (if given) is `value`.
    bool WaitEvent(int code, uint32_t id, int ms, const std::string& field = {}, const Json& value = {})
    {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0)
                return false;
            auto packet = m_channel.WaitForData(left);
            if (!packet)
                return false;
            auto record = mainclient::DecompressRecord(packet->payload);
            if (!record)
                continue;
            Json event = mainclient::DecodeEventRecord(*record);
            if (event.value("code", 0) == code && event.value("id", 0u) == id
                && (field.empty() || (event.contains(field) && event[field] == value)))
                return true;
        }
    }

    // Keeps the X connection drained while time passes.
    void Idle(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (Clock::now() < until) {
            m_windows->ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }

private:
    std::unique_ptr<mainclient::StandInWindows> m_windows;
    mainclient::StaticFileServer m_server;
    MainClientChannel m_channel;
    std::unique_ptr<mainclient::CommandEncoder> m_encoder;
    mainclient::WebProcessLauncher m_webProcess;
};

struct CpuSample {
    double cpuSeconds = 0;
    long switches = 0;
};

CpuSample SampleProcess(pid_t pid)
{
    CpuSample sample;
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    sample.cpuSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(taskDir)) {
        std::ifstream status(task.path() / "status");
        for (std::string line; std::getline(status, line);) {
            if (line.find("ctxt_switches:") != std::string::npos)
                sample.switches += std::stol(line.substr(line.find(':') + 1));
        }
    }
    return sample;
}

long ResidentKilobytes(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
    if (!std::getenv("DISPLAY"))
        Fail("needs an X display in $DISPLAY (scripts/bench starts one)");
    if (!std::getenv("ZUMBRA_BIN_DIR")) {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        setenv("ZUMBRA_BIN_DIR", self.c_str(), 1);
    }
    char dir[] = "/tmp/zumbra-bench-run-XXXXXX";
    if (!mkdtemp(dir))
        Fail("no temporary folder");
    std::vector<double> createMs;
    std::vector<double> callMs;
    CpuSample before, after;
    long rssOne = 0, rssTen = 0;
    std::string url;
    {
        DirectMainClient client(fs::path(dir) / "direct");
        const pid_t web = client.WebProcessPid();
        url = client.Origin() + "/lobby.html";
        for (uint32_t id = 1; id <= kWindows; ++id) {
            const auto start = Clock::now();
            client.Send("create " + std::to_string(id) + " " + url + " 0,0,400,300");
            if (!client.WaitEvent(258, id, 30000, "title", "E2E Lobby"))
                Fail("page " + std::to_string(id) + " did not load");
            createMs.push_back(MillisSince(start));
            if (id > 1)
                continue;
            // Page call -> event at the main client, with one page.
            for (int i = 0; i < rounds + 20; ++i) {
                const std::vector<uint8_t> command
                    = client.Encode("script 1 host('js_entergame', " + std::to_string(i) + ")");
                const auto call = Clock::now();
                client.SendEncoded(command);
                if (!client.WaitEvent(1040, 1, 5000, "value", i))
                    Fail("no event for page call " + std::to_string(i));
                if (i >= 20)
                    callMs.push_back(MillisSince(call));
            }
            // One page, idle.
            client.Idle(2000);
            before = SampleProcess(web);
            client.Idle(kIdleSeconds * 1000);
            after = SampleProcess(web);
            rssOne = ResidentKilobytes(web);
        }
        client.Idle(1000);
        rssTen = ResidentKilobytes(web);
    }

    // The same page call through the stand-in program and its session pipes.
    std::vector<double> standInCallMs;
    {
        e2e::StandInSetup setup;
        setup.folder = fs::path(dir) / "standin";
        setup.arguments = { std::string("--serve=") + ZUMBRA_E2E_PAGES };
        StandInProcess standIn(setup);
        if (!standIn.Start() || !standIn.Wait({ "CMD_CLIENT_CONNECTED", 0 }, 20000))
            Fail("the stand-in and the web process did not come up\n" + standIn.Problems());
        standIn.Send("enable");
        standIn.Send("create 1 /lobby.html 0,0,400,300");
        if (!standIn.Wait({ "CMD_CLIENT_LOAD_END", 1u, { { "title", "E2E Lobby" } } }, 30000))
            Fail("the stand-in's page did not load\n" + standIn.Problems());
        for (int i = 0; i < rounds + 20; ++i) {
            const auto start = Clock::now();
            standIn.Send("script 1 host('js_entergame', " + std::to_string(i) + ")");
            if (!standIn.Wait({ "CMD_CLIENT_JS_ENTERGAME", 1u, { { "value", i } } }, 5000))
                Fail("no event for page call " + std::to_string(i) + " through the stand-in");
            if (i >= 20)
                standInCallMs.push_back(MillisSince(start));
        }
        standIn.Send("finish");
        standIn.CloseInput();
        standIn.WaitExit(15000);
    }

    // The same on a bare browser.
    std::vector<double> bareCallMs;
    std::vector<double> bareNavigateMs;
    {
        BareBrowser bare;
        for (int i = 0; i < kWindows; ++i) {
            const auto start = Clock::now();
            bare.NewPage(url);
            bareNavigateMs.push_back(MillisSince(start));
        }
        const std::string session = bare.NewPage(url);
        bare.Call("Runtime.addBinding", { { "name", "benchBinding" } }, session);
        for (int i = 0; i < rounds + 20; ++i) {
            const auto start = Clock::now();
            bare.Post("Runtime.evaluate", { { "expression", "benchBinding('" + std::to_string(i) + "')" } },
                session);
            bare.WaitEvent(session, "Runtime.bindingCalled");
            if (i >= 20)
                bareCallMs.push_back(MillisSince(start));
        }
    }
    fs::remove_all(dir);

    const double call = Median(callMs);
    const double bareCall = Median(bareCallMs);
    const std::string bareCallText
        = Format("bare binding round trip %.3f ms", bareCall) + Format(" (%.3f)", P99(bareCallMs));
    Row("page call (script -> js_entergame -> event at the main client), p50 (p99)",
        Format("%.3f ms", call) + Format(" (%.3f)", P99(callMs)), bareCallText,
        Format("%.2fx", call / bareCall), "<= 1.2x");
    const double standInCall = Median(standInCallMs);
    Row("the same through the stand-in's session pipes, p50 (p99)",
        Format("%.3f ms", standInCall) + Format(" (%.3f)", P99(standInCallMs)), bareCallText,
        Format("%.2fx", standInCall / bareCall), "-");
    const double create = Median(createMs);
    const double navigate = Median(bareNavigateMs);
    Row("create -> load end, median of 10", Format("%.1f ms", create),
        Format("bare new page + navigation %.1f ms", navigate), Format("%.2fx", create / navigate),
        "<= 1.15x");
    const double cpuPercent = (after.cpuSeconds - before.cpuSeconds) / kIdleSeconds * 100;
    const double wakeups = static_cast<double>(after.switches - before.switches) / kIdleSeconds;
    Row("idle, one page: CPU of the web process", Format("%.2f %%", cpuPercent), "-", "-", "<= 1 %");
    Row("idle, one page: wake-ups of the web process", Format("%.1f /s", wakeups), "-", "-", "<= 20/s");
    Row("RSS of the web process (engine excluded), 1 window", Format("%.1f MB", rssOne / 1024.0), "-", "-",
        "-");
    Row("RSS of the web process (engine excluded), 10 windows", Format("%.1f MB", rssTen / 1024.0), "-", "-",
        "-");
    return 0;
}

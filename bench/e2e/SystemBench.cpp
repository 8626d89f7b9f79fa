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
//    Runtime.bindingCalled arrives) on the same page with the same switches.
//    The bare page runs without our page set-up: the renderer script,
//    request interception, focus emulation and a running screencast (a
//    still page sends no frames) were each put on a bare page and did not
//    slow its binding call measurably. Then the same call through the
//    stand-in program, to show what its session pipes add (that row also holds the
//    stand-in's encoding and compression of the record);
//  - create -> load end: CMD_SRV_CREATE until CMD_CLIENT_LOAD_END of the
//    page; beside it a bare new page navigated to the same URL, until its
//    load event, and the same with every request paused and let go as the
//    engine layer's are (its own cost in Chromium, nothing of ours);
//  - idle processor time and wake-ups per second of the web process itself
//    (its threads, not the engine's processes) with one page shown;
//  - resident memory of the web process (engine excluded) with 1 and 10
//    windows.
// Prints one Markdown table row per figure. Usage: system_bench [rounds]
// [calls]; with "calls" only the page call and the bare binding round trip
// are timed (one page, no stand-in), a loop of seconds for work on that road.
#include "BareBrowser.h"
#include "BenchSupport.h"
#include "DirectMainClient.h"

#include "tests/e2e/StandInProcess.h"
#include "tools/mainclient/StaticFileServer.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using bench::Clock;
using bench::Fail;
using bench::Format;
using bench::Median;
using bench::MillisSince;
using bench::Row;
using e2e::EventMatch;
using e2e::StandInProcess;

namespace {

constexpr int kWindows = 10;
constexpr int kIdleSeconds = 10;

double P99(const std::vector<double>& values)
{
    return bench::Percentile(values, 0.99);
}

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
    const bool callsOnly = argc > 2 && std::string(argv[2]) == "calls";
    const uint32_t windows = callsOnly ? 1 : kWindows;
    if (!std::getenv("DISPLAY"))
        Fail("needs an X display in $DISPLAY (scripts/bench starts one)");
    if (!std::getenv("ZUMBRA_BIN_DIR")) {
        const fs::path self = fs::read_symlink("/proc/self/exe").parent_path();
        setenv("ZUMBRA_BIN_DIR", self.c_str(), 1);
    }
    bench::SetProgramName("system_bench");
    char dir[] = "/tmp/zumbra-bench-run-XXXXXX";
    if (!mkdtemp(dir))
        Fail("no temporary folder");
    // One page server for the whole run: the bare browser loads the same pages.
    mainclient::StaticFileServer server;
    std::string serverError;
    if (!server.Start(ZUMBRA_E2E_PAGES, serverError))
        Fail("no page server: " + serverError);
    std::vector<double> createMs;
    std::vector<double> callMs;
    CpuSample before, after;
    long rssOne = 0, rssTen = 0;
    std::string url;
    {
        bench::DirectMainClient client(fs::path(dir) / "direct");
        const pid_t web = client.WebProcessPid();
        url = server.Origin() + "/lobby.html";
        for (uint32_t id = 1; id <= windows; ++id) {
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
            if (callsOnly)
                break;
            // One page, idle.
            client.Idle(2000);
            before = SampleProcess(web);
            client.Idle(kIdleSeconds * 1000);
            after = SampleProcess(web);
            rssOne = ResidentKilobytes(web);
        }
        if (!callsOnly) {
            client.Idle(1000);
            rssTen = ResidentKilobytes(web);
        }
    }

    // The same page call through the stand-in program and its session pipes.
    std::vector<double> standInCallMs;
    if (!callsOnly) {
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
    std::vector<double> pausedNavigateMs;
    {
        bench::BareBrowser bare;
        // In turns, so the machine's load drifts alike for both.
        for (int i = 0; i < (callsOnly ? 0 : 2 * kWindows); ++i) {
            const auto start = Clock::now();
            bare.NewPage(url, i % 2 == 1);
            (i % 2 == 1 ? pausedNavigateMs : bareNavigateMs).push_back(MillisSince(start));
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
    if (callsOnly)
        return 0;
    const double standInCall = Median(standInCallMs);
    Row("the same through the stand-in's session pipes, p50 (p99)",
        Format("%.3f ms", standInCall) + Format(" (%.3f)", P99(standInCallMs)), bareCallText,
        Format("%.2fx", standInCall / bareCall), "-");
    const double create = Median(createMs);
    const double navigate = Median(bareNavigateMs);
    Row("create -> load end, median of 10", Format("%.1f ms", create),
        Format("bare new page + navigation %.1f ms", navigate), Format("%.2fx", create / navigate),
        "<= 1.15x");
    const double paused = Median(pausedNavigateMs);
    Row("the same beside a bare page whose requests are paused as ours are", Format("%.1f ms", create),
        Format("bare new page + navigation, requests paused %.1f ms", paused), Format("%.2fx", create / paused),
        "-");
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

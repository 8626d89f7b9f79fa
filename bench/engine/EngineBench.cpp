// Timing program for the engine layer. Each figure is measured beside the
// same work done with bare DevTools commands on a second Chromium of the
// same build, in the same run:
//   1. CreateBrowser to OnLoadEnd of a local page vs createTarget +
//      attach + Page.navigate to frameStoppedLoading (goal <= 1.15x);
//   2. a page call reaching OnProcessMessageReceived, started by
//      ExecuteJavaScript, vs Runtime.evaluate of a binding call to
//      Runtime.bindingCalled (goal <= 1.2x);
//   3. idle CPU of this process with one static page shown (goal <= 1 %);
//   4. PSS of the Chromium process tree with one page.
#include "LoopbackHttpServer.h"

#include "platform/engine/Cef.h"
#include "platform/engine/chromium/DevToolsClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <dirent.h>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Sorts its own copy, so the caller's samples keep their order. An even count takes the upper of
// the two middle values without averaging: 10 samples give v[5], the sixth smallest. An empty list
// gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Signals from engine callbacks to the bench thread.
class Signal {
public:
    // The count only grows, so a notification that arrives before anyone waits is not lost.
    void Notify()
    {
        std::lock_guard lock(m_mutex);
        ++m_count;
        m_cv.notify_all();
    }
    // Waits for a total since construction, not for that many further notifications, and returns
    // at once when the total is already reached. False means the timeout passed first. To wait for
    // one more, read Count beforehand and pass that value plus one.
    bool WaitFor(int count, int timeoutMs = 10000)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_count >= count; });
    }
    int Count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_count = 0;
};

// Serves one browser each, so its three signals start from zero. The mutex guards the browser
// reference, which a callback writes and the bench thread reads; the signals lock for themselves.
class BenchClient : public CefClient, public CefLifeSpanHandler, public CefLoadHandler {
public:
    CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
    CefRefPtr<CefLoadHandler> GetLoadHandler() override { return this; }
    void OnAfterCreated(CefRefPtr<CefBrowser> b) override
    {
        std::lock_guard lock(mutex);
        browser = b;
    }
    void OnBeforeClose(CefRefPtr<CefBrowser>) override { closed.Notify(); }
    void OnLoadEnd(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame> frame, int) override
    {
        // Subframes finish their own loads; only the main frame's end stops the clock.
        if (frame->IsMain())
            loaded.Notify();
    }
    bool OnProcessMessageReceived(CefRefPtr<CefBrowser>, CefProcessId, CefRefPtr<CefProcessMessage>) override
    {
        messages.Notify();
        return true;
    }
    CefRefPtr<CefBrowser> Browser()
    {
        std::lock_guard lock(mutex);
        return browser;
    }
    Signal loaded;
    Signal closed;
    Signal messages;
    std::mutex mutex;
    CefRefPtr<CefBrowser> browser;
    IMPLEMENT_REFCOUNTING(BenchClient);
};

// A second Chromium driven with bare commands; events counted by name.
class BareDevTools {
public:
    // The callback uses m_signals and m_mutex, which are declared after m_client. It is therefore
    // started in the body, when all members exist, and stopped in the destructor's body, before
    // any of them is destroyed.
    BareDevTools()
        : m_client([this](const std::string&, const std::string& method, Json) { Event(method); }, [] {})
    {
        // A writable array, because mkdtemp replaces the X characters in place.
        char dir[] = "/tmp/zumbra-bench-XXXXXX";
        m_profile = mkdtemp(dir);
        std::vector<std::string> args = { "--headless=new", "--remote-debugging-pipe", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--disable-gpu", "--user-data-dir=" + m_profile, "--disable-site-isolation-trials",
            "--disable-features=IsolateOrigins,site-per-process,WebUIOmniboxPopup,WebUIOmniboxAimPopup,"
            "WebUIOmniboxFullPopup,SpareRendererForSitePerProcess" };
        // Chromium refuses to run as root with its sandbox on.
        if (geteuid() == 0)
            args.push_back("--no-sandbox");
        args.push_back("about:blank");
        std::string error;
        m_ok = m_client.Start("/usr/lib/chromium/chromium", args, true, 15000, error);
    }
    ~BareDevTools()
    {
        // Stopped before its profile directory is deleted, so that the browser does not write
        // there during the removal.
        m_client.Stop(2000);
        std::string command = "rm -rf '" + m_profile + "'";
        [[maybe_unused]] int rc = std::system(command.c_str());
    }
    bool Ok() const { return m_ok; }
    DevToolsClient& Client() { return m_client; }
    // Creates the signal on first use, from either the bench thread or an event. The returned
    // reference outlives the lock because a std::map never moves its elements when others are
    // inserted.
    Signal& On(const std::string& method)
    {
        std::lock_guard lock(m_mutex);
        return m_signals[method];
    }

private:
    // Counts by method name alone, whatever session sent the event.
    void Event(const std::string& method) { On(method).Notify(); }
    DevToolsClient m_client;
    std::string m_profile;
    bool m_ok = false;
    std::mutex m_mutex;
    std::map<std::string, Signal> m_signals;
};

// Collects the parent of each process in one pass over /proc, then walks down from root. The root
// itself is not in the result. An excluded process is never put on the frontier, so its children
// are left out too: with 10 -> 20 -> 21 and 10 -> 30, root 10 and excluded 20 give only 30.
std::vector<int> Descendants(int root, int excluded)
{
    std::vector<int> pids;
    DIR* proc = opendir("/proc");
    std::vector<std::pair<int, int>> parents;
    while (dirent* e = proc ? readdir(proc) : nullptr) {
        int pid = std::atoi(e->d_name);
        // Entries that are not processes, such as "self" or "meminfo", convert to 0.
        if (pid <= 0)
            continue;
        std::ifstream stat("/proc/" + std::string(e->d_name) + "/stat");
        std::string line;
        std::getline(stat, line);
        // The command name stands in parentheses and may itself hold spaces or parentheses, so
        // fields are counted from the last closing one. A process that ended meanwhile leaves an
        // empty line and is skipped.
        size_t close = line.rfind(')');
        char state;
        int ppid;
        if (close != std::string::npos && std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2)
            parents.emplace_back(pid, ppid);
    }
    if (proc)
        closedir(proc);
    std::vector<int> frontier = { root };
    while (!frontier.empty()) {
        int p = frontier.back();
        frontier.pop_back();
        for (auto& [pid, ppid] : parents)
            if (ppid == p && pid != excluded) {
                pids.push_back(pid);
                frontier.push_back(pid);
            }
    }
    return pids;
}

// Reads the first word of each line and drops the rest until the Pss line, whose value is in kB. A
// process that has gone, or whose file cannot be read, counts as 0.
long PssKb(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    long value = 0;
    while (in >> key) {
        if (key == "Pss:") {
            in >> value;
            return value;
        }
        std::string rest;
        std::getline(in, rest);
    }
    return 0;
}

// User plus system time of all threads of this process, without its running child processes.
double CpuSeconds()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // Skipping the parenthesis and the space after it lands on field 3, the state, which is why
    // the loop below starts counting at 3.
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int i = 3; i <= 15; ++i) {
        rest >> field;
        if (i == 14)
            utime = std::stol(field);
        if (i == 15)
            stime = std::stol(field);
    }
    // The kernel reports both times in clock ticks; at 100 ticks a second, 250 ticks are 2.5
    // seconds.
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

} // namespace

int main()
{
    constexpr int kLoads = 10;
    constexpr int kCalls = 300;
    LoopbackHttpServer server;
    server.Serve("/page", "<title>bench</title><p>static page</p>");
    std::string url = server.Url("/page");

    CefSettings settings;
    settings.log_severity = LOGSEVERITY_DISABLE;
    if (!CefInitialize(CefMainArgs(), settings, nullptr, nullptr)) {
        std::fprintf(stderr, "engine_bench: the engine did not start\n");
        return 1;
    }
    BareDevTools bare;
    if (!bare.Ok()) {
        std::fprintf(stderr, "engine_bench: the bare Chromium did not start\n");
        return 1;
    }

    // 1. Browser creation to load end.
    std::vector<double> ours;
    std::vector<double> plain;
    for (int i = 0; i < kLoads; ++i) {
        CefRefPtr<BenchClient> client = new BenchClient();
        CefWindowInfo info;
        info.width = 800;
        info.height = 600;
        auto start = Clock::now();
        CefBrowserHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr);
        if (!client->loaded.WaitFor(1) || !client->Browser()) {
            std::fprintf(stderr, "engine_bench: the page did not load\n");
            return 1;
        }
        // Taken before the close, so tearing the browser down is not in the figure.
        ours.push_back(Ms(Clock::now() - start));
        client->Browser()->GetHost()->CloseBrowser(true);
        // Keeps the closing browser from running beside the bare measurement that follows.
        client->closed.WaitFor(1);

        Signal& stopped = bare.On("Page.frameStoppedLoading");
        start = Clock::now();
        DevToolsReply target = bare.Client().SendAndWait("Target.createTarget", { { "url", "about:blank" } });
        std::string targetId = target.result.value("targetId", "");
        // With flatten, the session shares the one connection and its commands are addressed by
        // the session id passed along.
        DevToolsReply attach = bare.Client().SendAndWait(
            "Target.attachToTarget", { { "targetId", targetId }, { "flatten", true } });
        std::string session = attach.result.value("sessionId", "");
        // Page events are sent only once the domain is enabled, so this must come before the
        // navigation.
        bare.Client().SendAndWait("Page.enable", Json::object(), session);
        // Gives the page the same 800x600 view as the engine's browser above.
        bare.Client().SendAndWait("Emulation.setDeviceMetricsOverride",
            { { "width", 800 }, { "height", 600 }, { "deviceScaleFactor", 1 }, { "mobile", false } },
            session);
        // The empty first document reports a stop of its own before this.
        int before = stopped.Count();
        bare.Client().SendAndWait("Page.navigate", { { "url", url } }, session);
        stopped.WaitFor(before + 1);
        plain.push_back(Ms(Clock::now() - start));
        bare.Client().SendAndWait("Target.closeTarget", { { "targetId", targetId } });
    }
    std::printf(
        "create to load end: ours %.1f ms, bare DevTools %.1f ms (median of %d), ratio %.2f (goal <= 1.15)\n",
        Median(ours), Median(plain), kLoads, Median(ours) / Median(plain));

    // 2. Page call round trip, 3. idle CPU and 4. memory, with one page up
    // in a window of its own, so that it is drawn (screencast) while idle.
    CefRefPtr<BenchClient> client = new BenchClient();
    CefWindowInfo info;
    info.SetAsPopup(0, "engine_bench");
    info.width = 800;
    info.height = 600;
    CefBrowserHost::CreateBrowser(info, client, url, CefBrowserSettings(), nullptr);
    if (!client->loaded.WaitFor(1) || !client->Browser()) {
        std::fprintf(stderr, "engine_bench: the page did not load\n");
        return 1;
    }
    CefRefPtr<CefFrame> frame = client->Browser()->GetMainFrame();
    DevToolsReply target = bare.Client().SendAndWait("Target.createTarget", { { "url", "about:blank" } });
    DevToolsReply attach = bare.Client().SendAndWait("Target.attachToTarget",
        { { "targetId", target.result.value("targetId", "") }, { "flatten", true } });
    std::string session = attach.result.value("sessionId", "");
    // Adds a page function whose call is reported as Runtime.bindingCalled, the bare counterpart
    // of the engine's page call.
    bare.Client().SendAndWait("Runtime.addBinding", { { "name", "bareHost" } }, session);
    std::vector<double> call;
    std::vector<double> bareCall;
    Signal& called = bare.On("Runtime.bindingCalled");
    // Interleaved, so both see the same machine load.
    for (int i = 0; i < kCalls; ++i) {
        auto start = Clock::now();
        frame->ExecuteJavaScript("QCefClient.invokeMethod('ping', 1)", "", 1);
        // This client is new and each pass waits for its own message, so the running total is
        // enough: pass 0 waits for 1, pass 299 for 300.
        client->messages.WaitFor(i + 1);
        call.push_back(Ms(Clock::now() - start));

        int before = called.Count();
        start = Clock::now();
        // Sent without waiting for the evaluation's reply; the clock stops at the binding event
        // instead.
        bare.Client().Send("Runtime.evaluate",
            { { "expression", "bareHost(JSON.stringify({k:'ping',args:[1]}))" } }, session, {}, TID_IO);
        called.WaitFor(before + 1);
        bareCall.push_back(Ms(Clock::now() - start));
    }
    std::printf(
        "page call round trip: ours %.3f ms, bare binding %.3f ms (median of %d), ratio %.2f (goal <= 1.2)\n",
        Median(call), Median(bareCall), kCalls, Median(call) / Median(bareCall));

    // Lets the work left over from the calls die down before the first CPU sample.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    double cpu = CpuSeconds();
    auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    // Divides by the time really elapsed, since a sleep may overrun: 0.05 CPU seconds over 5
    // seconds is 0.01, printed as 1 %.
    double idle = (CpuSeconds() - cpu) / std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "idle CPU of this process with one static page in a window: %.2f %% of a core (goal <= 1 %%)\n",
        idle * 100);

    bare.Client().SendAndWait("Target.closeTarget", { { "targetId", target.result.value("targetId", "") } });
    long total = 0;
    // The bare Chromium is also a child of this process, so its whole subtree is excluded.
    std::vector<int> tree = Descendants(getpid(), bare.Client().BrowserPid());
    for (int pid : tree)
        total += PssKb(pid);
    std::printf("PSS of the engine's Chromium tree with one page: %.1f MB in %zu processes\n",
        static_cast<double>(total) / 1024.0, tree.size());
    // Comes after the memory figure, which needs the engine's processes still alive.
    CefShutdown();
    return 0;
}

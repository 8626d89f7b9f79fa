/*
 * Runs a child process over two pipes and turns its output into a list of JSON events that a test
 * can search. Start builds the arguments and environment, spawns the child and waits for its first
 * READY. After that ReadSome is the one place that reads the pipe. It hands the bytes to
 * TakeLines, which appends to m_events and m_waitedFor in step. Wait, Pump and WaitExit drive
 * ReadSome, while Seen, WebProcessPid and Problems look only at what has been read so far, so a
 * caller has to wait or pump before asking them.
 */
#include "tests/e2e/StandInProcess.h"

#include "tests/e2e/ProcessTree.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace e2e {
namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

bool EventMatch::Matches(const json& event) const
{
    if (event.value("event", "") != name)
        return false;
    // An event without an id fails a match that asks for one, and a match without an id accepts
    // events with or without it.
    if (id && (!event.contains("id") || event["id"] != *id))
        return false;
    // Fields are a subset test: what the event carries beyond them does not matter, and an empty
    // object matches on name and id alone.
    for (const auto& [key, value] : fields.items()) {
        if (!event.contains(key) || event[key] != value)
            return false;
    }
    return true;
}

std::string EventMatch::Describe() const
{
    std::string text = name;
    if (id)
        text += " for id " + std::to_string(*id);
    if (!fields.empty())
        text += " with " + fields.dump();
    return text;
}

StandInProcess::StandInProcess(StandInSetup setup)
    : m_setup(std::move(setup))
    , m_dataRoot(m_setup.folder / "root")
    , m_work(m_setup.folder / "work")
    , m_errors(m_setup.folder / "mainclient.err")
{
}

StandInProcess::~StandInProcess()
{
    // The input is closed first, then a child not yet reaped is killed and waited for, so that no
    // zombie outlives the test. Once m_status is set the pid has been reaped and the system may
    // give it to another process, so it must not be signalled.
    if (m_input >= 0)
        close(m_input);
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_output >= 0)
        close(m_output);
}

bool StandInProcess::Start()
{
    fs::create_directories(m_dataRoot);
    fs::create_directories(m_work);
    const char* bin = std::getenv("ZUMBRA_BIN_DIR");
    if (!bin) {
        m_startProblem = "ZUMBRA_BIN_DIR is not set";
        return false;
    }
    std::vector<std::string> argvText = { (fs::path(bin) / "mainclient").string() };
    if (!m_setup.homepage.empty())
        argvText.push_back("--homepage=" + m_setup.homepage.string());
    argvText.insert(argvText.end(), m_setup.arguments.begin(), m_setup.arguments.end());
    argvText.push_back("-");

    std::vector<std::string> environment
        = { "ZUMBRA_DATA_ROOT=" + m_dataRoot.string(), "ZUMBRA_STATISTICS_HOST=" + m_setup.statisticsHost };
    // The run's own entries go in before the inherited ones, which are then added only where no
    // entry of that name exists yet.
    environment.insert(environment.end(), m_setup.environment.begin(), m_setup.environment.end());
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        const std::string name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& own : environment)
            overridden = overridden || own.compare(0, name.size() + 1, name + "=") == 0;
        if (!overridden)
            environment.push_back(text);
    }

    int toChild[2];
    int fromChild[2];
    // Close-on-exec keeps the test's pipe ends out of the child. If the child inherited the write
    // end of its own input, it would never see that input end. The dup2 actions below make copies
    // without the flag, so standard input and output stay open.
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
        m_startProblem = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(
        &actions, STDERR_FILENO, m_errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // File actions run in the order they were added, so the error file is opened before the folder
    // changes and a relative path still means the test's folder.
    posix_spawn_file_actions_addchdir_np(&actions, m_work.c_str());
    // These arrays point into the strings of argvText and environment, so neither vector may
    // change between here and the spawn.
    std::vector<char*> argv;
    for (auto& text : argvText)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);
    const int error = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The test must drop its copies of the child's ends. With the write end of fromChild still
    // open here, ReadSome would never see the end of the output.
    close(toChild[0]);
    close(fromChild[1]);
    m_input = toChild[1];
    m_output = fromChild[0];
    // posix_spawn returns the error number itself. The pid is set back to 0 so that the destructor
    // and Signal do not act on a process that never started.
    if (error != 0) {
        m_pid = 0;
        m_startProblem = "cannot start " + argvText[0] + ": " + std::strerror(error);
        return false;
    }
    // A stand-in that dies must not kill the test with SIGPIPE.
    signal(SIGPIPE, SIG_IGN);
    // When READY does not come in time the child may still be running; the destructor ends it, and
    // Problems shows what it had written.
    auto ready = Wait({ "READY" }, 10000);
    if (!ready) {
        m_startProblem = "the stand-in did not get ready";
        return false;
    }
    m_ready = *ready;
    return true;
}

bool StandInProcess::Send(const std::string& line)
{
    if (m_input < 0)
        return false;
    const std::string text = line + "\n";
    return write(m_input, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void StandInProcess::CloseInput()
{
    if (m_input >= 0)
        close(m_input);
    // With -1 a second call and the destructor leave the descriptor number alone, which may by
    // then belong to another file, and Send returns false.
    m_input = -1;
}

std::optional<json> StandInProcess::Wait(const EventMatch& match, int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Events already read are searched before the clock is looked at, so a wait of 0 ms can
        // still find one. Each event answers one Wait only: two waits for the same match need two
        // events.
        for (size_t i = 0; i < m_events.size(); ++i) {
            if (!m_waitedFor[i] && match.Matches(m_events[i])) {
                m_waitedFor[i] = true;
                return m_events[i];
            }
        }
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        // ReadSome gets the time left, not the full ms, so unrelated events cannot stretch the
        // wait.
        if (left <= 0 || !ReadSome(static_cast<int>(left)))
            return std::nullopt;
    }
}

void StandInProcess::Pump(int ms)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        const auto left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !ReadSome(static_cast<int>(left)))
            return;
    }
}

bool StandInProcess::Seen(const EventMatch& match) const
{
    for (const auto& event : m_events) {
        if (match.Matches(event))
            return true;
    }
    return false;
}

bool StandInProcess::ReadSome(int ms)
{
    // With the output closed there is nothing to poll, so this sleeps in short steps to keep
    // callers from spinning. With 120 ms left, Wait sleeps 50, 50 and then about 20 ms; the last
    // step returns false and ends the loop.
    if (m_output < 0) {
        if (ms > 0)
            usleep(static_cast<useconds_t>(std::min(ms, 50)) * 1000);
        return ms > 50;
    }
    pollfd waiting { m_output, POLLIN, 0 };
    if (poll(&waiting, 1, ms) <= 0)
        return false;
    char buffer[65536];
    const ssize_t got = read(m_output, buffer, sizeof buffer);
    if (got <= 0) {
        // The stand-in has gone; nothing more will come.
        close(m_output);
        m_output = -1;
        return false;
    }
    m_pending.append(buffer, static_cast<size_t>(got));
    TakeLines();
    return true;
}

void StandInProcess::TakeLines()
{
    // One read may hold several lines or part of one. An unfinished line stays in m_pending until
    // a later read brings its newline.
    for (size_t end; (end = m_pending.find('\n')) != std::string::npos;) {
        const std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        json event = json::parse(line, nullptr, false);
        // A line that is not JSON becomes an event of its own, so it shows up in Problems instead
        // of throwing.
        if (event.is_discarded())
            event = { { "event", "unparsed" }, { "line", line } };
        m_events.push_back(std::move(event));
        m_waitedFor.push_back(false);
    }
}

std::optional<int> StandInProcess::WaitExit(int ms)
{
    if (!m_status && m_pid > 0) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
        do {
            int status = 0;
            // WNOHANG keeps this from blocking past the deadline, and the do loop checks once even
            // when ms is 0. A child ended by a signal is reported as a shell does it: SIGKILL, 9,
            // gives 137.
            if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
                m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            // Reading between the checks keeps the pipe from filling up, which would block the
            // child in a write and keep it from exiting.
            ReadSome(20);
        } while (Clock::now() < deadline);
    }
    // Events still in the pipe belong to the run.
    while (m_status && m_output >= 0 && ReadSome(0)) { }
    return m_status;
}

void StandInProcess::Signal(int signal) const
{
    // As in the destructor, a reaped pid is left alone.
    if (m_pid > 0 && !m_status)
        kill(m_pid, signal);
}

pid_t StandInProcess::WebProcessPid() const
{
    for (const auto& event : m_events) {
        if (event.value("event", "") == "LAUNCHED")
            return event.value("pid", 0);
    }
    return 0;
}

std::string StandInProcess::Problems() const
{
    std::string text = m_startProblem.empty() ? "" : m_startProblem + "\n";
    text += "events:\n";
    for (const auto& event : m_events)
        text += "  " + event.dump() + "\n";
    std::ifstream errors(m_errors);
    std::string errorText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    // Only the end of a long error text is kept, where the last messages before a failure are. A
    // file that cannot be opened gives an empty text.
    if (errorText.size() > 6000)
        errorText = "..." + errorText.substr(errorText.size() - 6000);
    return text + "standard error:\n" + errorText;
}

} // namespace e2e

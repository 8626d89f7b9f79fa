/*
 * Launches the web process as a child and exchanges compressed records with it over a channel. The
 * windows and the channel port must exist before the launch, since the encoder needs the handles
 * and the child's arguments carry the port. Commands go from session line to parsed command to
 * record to channel; events come back only while WaitEvent is pulling them, on the caller's
 * thread.
 */
#include "DirectMainClient.h"

#include "BenchSupport.h"

#include "tools/mainclient/EventDecoder.h"
#include "tools/mainclient/SessionCommand.h"

#include <cstdlib>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace bench {

DirectMainClient::DirectMainClient(const fs::path& folder)
{
    std::string error;
    m_windows = mainclient::StandInWindows::Create(mainclient::WindowLayout {}, "bench", error);
    if (!m_windows)
        Fail("no windows: " + error);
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
    fs::create_directories(folder / "root");
    fs::create_directories(folder / "work");
    // The environment must be ready before Start, as a child inherits it at launch.
    setenv("ZUMBRA_DATA_ROOT", (folder / "root").c_str(), 1);
    setenv("ZUMBRA_STATISTICS_HOST", "0.0.0.0", 1);
    const fs::path cwd = fs::current_path();
    // The working directory belongs to the whole program, so it is changed just around the launch
    // and put back before a failed start is reported.
    fs::current_path(folder / "work");
    const bool started
        = m_webProcess.Start((fs::path(std::getenv("ZUMBRA_BIN_DIR")) / "zumbrahomepage").string(),
            mainclient::WebProcessLauncher::BuildArguments(identity, {}), error);
    fs::current_path(cwd);
    if (!started)
        Fail(error);
    m_channel.SetPeerProcessId(m_webProcess.Pid());
    // Event 256 with id 0 is taken as the sign of connection; no command is sent before it.
    if (!WaitEvent(256, 0, 20000))
        Fail("the web process did not connect");
    Send("enable");
    Send("windows");
}

DirectMainClient::~DirectMainClient()
{
    // Asks for an orderly end and polls in 10 ms steps for about 10 s before signal 9 is sent.
    Send("finish");
    for (int waited = 0; !m_webProcess.Poll() && !m_webProcess.Exit() && waited < 10000; waited += 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    m_webProcess.Signal(9);
}

std::vector<uint8_t> DirectMainClient::Encode(const std::string& line)
{
    mainclient::ParsedLine parsed = mainclient::ParseSessionLine(line);
    if (!parsed.command)
        Fail("not a command: " + line);
    mainclient::EncodedCommand encoded = m_encoder->Encode(*parsed.command);
    if (!encoded.error.empty())
        Fail(encoded.error);
    return mainclient::CompressRecord(encoded.record);
}

void DirectMainClient::SendEncoded(const std::vector<uint8_t>& payload)
{
    if (m_channel.SendData(payload) < 0)
        Fail("cannot send a command");
}

// Every packet read here is consumed, matching or not, so an event skipped by one wait cannot be
// found by a later one. The deadline is fixed at the start and unrelated events do not extend it.
bool DirectMainClient::WaitEvent(
    int code, uint32_t id, int ms, const std::string& field, const nlohmann::json& value)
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
        nlohmann::json event = mainclient::DecodeEventRecord(*record);
        // The contains test comes first because operator[] on a non-const json adds a missing
        // field as null, which would then equal a null value.
        if (event.value("code", 0) == code && event.value("id", 0u) == id
            && (field.empty() || (event.contains(field) && event[field] == value)))
            return true;
    }
}

// Sleeps in 100 ms steps, so it can overrun by about one step; with zero or less it returns
// without draining.
void DirectMainClient::Idle(int ms)
{
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        m_windows->ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

} // namespace bench

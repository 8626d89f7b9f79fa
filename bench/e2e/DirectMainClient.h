// The main client's part in the whole-system timing programs, played by the
// program itself over the channel library and the stand-in's window,
// encoder and launcher pieces, so that the figures hold nothing but the web
// process and its engine. It starts the web process, waits for it to
// connect, turns events on and names its windows.
#pragma once

#include "tools/mainclient/CommandEncoder.h"
#include "tools/mainclient/MainClientChannel.h"
#include "tools/mainclient/StandInWindows.h"
#include "tools/mainclient/WebProcessLauncher.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace bench {

class DirectMainClient {
public:
    // The web process keeps its logs and working files in `folder`.
    explicit DirectMainClient(const std::filesystem::path& folder);
    ~DirectMainClient();
    DirectMainClient(const DirectMainClient&) = delete;
    DirectMainClient& operator=(const DirectMainClient&) = delete;

    pid_t WebProcessPid() const { return m_webProcess.Pid(); }
    mainclient::StandInWindows& Windows() { return *m_windows; }

    // Sends one command written in the stand-in's session language.
    void Send(const std::string& line) { SendEncoded(Encode(line)); }
    // The compressed record of a session line. Apart from sending so that
    // timings can leave out the main client's own encoding: a script record
    // is a fixed 100 KiB field, whose compression alone takes longer than
    // the bare baseline's whole round trip.
    std::vector<uint8_t> Encode(const std::string& line);
    void SendEncoded(const std::vector<uint8_t>& payload);

    // Waits for event `code` of window `id` whose decoded `field` (if given)
    // is `value`.
    bool WaitEvent(
        int code, uint32_t id, int ms, const std::string& field = {}, const nlohmann::json& value = {});
    // Keeps the X connection drained while time passes.
    void Idle(int ms);

private:
    std::unique_ptr<mainclient::StandInWindows> m_windows;
    MainClientChannel m_channel;
    std::unique_ptr<mainclient::CommandEncoder> m_encoder;
    mainclient::WebProcessLauncher m_webProcess;
};

} // namespace bench

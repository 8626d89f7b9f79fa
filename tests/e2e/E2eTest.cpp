#include "tests/e2e/E2eTest.h"

#include <csignal>
#include <filesystem>

namespace e2e {
namespace {

// The browser engine's profile folders of a web process.
std::vector<std::filesystem::path> EngineProfiles(pid_t webProcess)
{
    std::vector<std::filesystem::path> profiles;
    // The closing dash keeps process 12 from matching the folders of process 123.
    const std::string prefix = "zumbra-engine-" + std::to_string(webProcess) + "-";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/tmp", error)) {
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            profiles.push_back(entry.path());
    }
    return profiles;
}

} // namespace

void E2eTest::TearDown()
{
    // Web processes and whether they ended cleanly (exit code 0 seen by the stand-in).
    std::vector<std::pair<pid_t, bool>> webProcesses;
    for (auto& standIn : m_standIns) {
        standIn->CloseInput();
        if (!standIn->WaitExit(15000))
            ADD_FAILURE() << "the stand-in did not end after its session\n" << standIn->Problems();
        // The pid and the exit event are taken now, because clearing m_standIns destroys the
        // objects that know them.
        if (standIn->WebProcessPid() > 0)
            webProcesses.emplace_back(
                standIn->WebProcessPid(), standIn->Seen({ "PROCESS_EXIT", std::nullopt, { { "code", 0 } } }));
    }
    m_standIns.clear();
    // A web process that lost its main client ends within seven seconds.
    auto left = WaitUntilNoDescendants(9000);
    EXPECT_TRUE(left.empty()) << "left running by the test:\n" << Describe(left);
    // Killed before the profile folders are removed, so that no leftover process still writes into
    // them.
    KillAndReap(left);
    // The engine's profile folder goes with a web process that ends cleanly;
    // one that crashed or was killed cannot clean up, so the test does.
    for (auto [pid, cleanEnd] : webProcesses) {
        for (const auto& profile : EngineProfiles(pid)) {
            EXPECT_FALSE(cleanEnd) << "web process " << pid << " exited with 0 and left " << profile;
            std::filesystem::remove_all(profile);
        }
    }
}

StandInProcess* E2eTest::Launch(StandInSetup setup)
{
    if (setup.folder.empty())
        setup.folder = m_temp.Path() / ("run" + std::to_string(m_standIns.size() + 1));
    // Held by pointer, so the addresses handed to tests stay valid when the vector grows. One that
    // fails to start stays in the list and passes through TearDown too.
    m_standIns.push_back(std::make_unique<StandInProcess>(std::move(setup)));
    StandInProcess* standIn = m_standIns.back().get();
    if (!standIn->Start()) {
        ADD_FAILURE() << standIn->Problems();
        return nullptr;
    }
    return standIn;
}

StandInProcess* E2eTest::LaunchConnected(StandInSetup setup)
{
    StandInProcess* standIn = Launch(std::move(setup));
    if (!standIn)
        return nullptr;
    if (!standIn->Wait({ "CMD_CLIENT_CONNECTED", 0 }, kConnectMs)) {
        ADD_FAILURE() << "the web process did not connect\n" << standIn->Problems();
        return nullptr;
    }
    Send(*standIn, "enable");
    Send(*standIn, "windows");
    return standIn;
}

StandInSetup E2eTest::ServingPages()
{
    StandInSetup setup;
    setup.arguments.push_back(std::string("--serve=") + ZUMBRA_E2E_PAGES);
    return setup;
}

void E2eTest::Send(StandInProcess& standIn, const std::string& line)
{
    if (!standIn.Send(line))
        ADD_FAILURE() << "cannot send '" << line << "': the stand-in is gone\n" << standIn.Problems();
}

nlohmann::json E2eTest::Expect(StandInProcess& standIn, const EventMatch& match, int ms)
{
    auto event = standIn.Wait(match, ms);
    if (!event) {
        ADD_FAILURE() << "no " << match.Describe() << " within " << ms << " ms\n" << standIn.Problems();
        // An empty object lets the test go on; the failure is already recorded.
        return nlohmann::json::object();
    }
    return *event;
}

void E2eTest::OpenPage(StandInProcess& standIn, uint32_t id, const std::string& url, const std::string& title,
    const std::string& rectAndCaption)
{
    Send(standIn,
        "create " + std::to_string(id) + " " + url + (rectAndCaption.empty() ? "" : " " + rectAndCaption));
    Expect(standIn, { "CMD_CLIENT_CREATED", id });
    // The load has its own limit, kLoadMs, and must end with the given title, so a page that loads
    // under another one fails here.
    Expect(standIn, { "CMD_CLIENT_LOAD_END", id, { { "title", title } } }, kLoadMs);
}

void E2eTest::Finish(StandInProcess& standIn)
{
    Send(standIn, "finish");
    Expect(standIn, { "PROCESS_EXIT", std::nullopt, { { "code", 0 } } }, 15000);
    standIn.CloseInput();
    EXPECT_EQ(standIn.WaitExit(10000), 0) << standIn.Problems();
}

} // namespace e2e

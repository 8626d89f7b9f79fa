// E2eTest: the fixture of the whole-system tests. Each test runs the real
// stand-in, the real web process and its browser engine on the test X
// server, in a temporary folder of its own; at the end it checks that no
// process of the test is left running (the engine's included) and ends any
// that are.
#pragma once

#include "tests/common/TempFolder.h"
#include "tests/e2e/ProcessTree.h"
#include "tests/e2e/StandInProcess.h"

#include <gtest/gtest.h>

#include <memory>

namespace e2e {

// Generous bounds: the browser engine starts in about half a second, but
// the machine may be busy with other tests.
inline constexpr int kConnectMs = 20000;
inline constexpr int kLoadMs = 30000;
inline constexpr int kEventMs = 10000;

class E2eTest : public testing::Test {
protected:
    static void SetUpTestSuite() { BecomeSubreaper(); }

    void TearDown() override;

    // A stand-in in a folder of its own below the test's temporary folder;
    // nullptr (with the failure recorded) when it does not start.
    StandInProcess* Launch(StandInSetup setup = {});
    // Launch, then wait for the web process to connect and turn events on
    // and name the parking window, as the main client does.
    StandInProcess* LaunchConnected(StandInSetup setup = {});
    // The options that serve the test pages: a URL starting with / names one.
    static StandInSetup ServingPages();

    // Sends the line and records a failure when the stand-in is gone.
    static void Send(StandInProcess& standIn, const std::string& line);
    // Waits for the event; a failure with everything that arrived when it does not come.
    static nlohmann::json Expect(StandInProcess& standIn, const EventMatch& match, int ms = kEventMs);
    // Creates window `id` with `url` and waits for its 513 and its 258 with `title`.
    static void OpenPage(StandInProcess& standIn, uint32_t id, const std::string& url,
        const std::string& title, const std::string& rectAndCaption = "");
    // Ends the session the main client's way (finish) and expects the web
    // process to exit with 0, and the stand-in after it.
    static void Finish(StandInProcess& standIn);

    TempFolder m_temp;
    std::vector<std::unique_ptr<StandInProcess>> m_standIns;
};

} // namespace e2e

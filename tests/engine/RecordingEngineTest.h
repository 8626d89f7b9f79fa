// The fixture of the tests that run the engine for real: starts it quietly
// for each case with a fresh recording client and shuts it down after.
#pragma once

#include "RecordingClient.h"

#include "platform/engine/Cef.h"

#include <gtest/gtest.h>

class RecordingEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        CefSettings settings;
        settings.log_severity = LOGSEVERITY_DISABLE;
        ASSERT_TRUE(CefInitialize(CefMainArgs(), settings, Application(), nullptr));
        client = new RecordingClient();
    }
    // The engine's application: none, or the switches of a test's own.
    virtual CefRefPtr<CefApp> Application() { return nullptr; }
    void TearDown() override
    {
        client = nullptr;
        CefShutdown();
    }

    CefRefPtr<RecordingClient> client;
};

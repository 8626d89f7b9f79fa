#include "shell/Telemetry.h"

#include "UdpListener.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The host is read once, at the first report of this test program.
const bool g_bHostSet = setenv("ZUMBRA_STATISTICS_HOST", "127.0.0.1", 1) == 0;

} // namespace

TEST(Telemetry, reports_are_50_byte_datagrams_to_port_1270_only_while_enabled)
{
    ASSERT_TRUE(g_bHostSet);
    UdpListener listener(TELEMETRY_PORT);
    ASSERT_TRUE(listener.IsBound());

    TelemetryReport(93, 777, 277, 0); // before start-up's step 2: nothing
    InitTelemetryLock();
    TelemetryReport(90, 0, 277, 0);
    TelemetryReport(94, 1500, 277, 0);
    EXPECT_EQ(listener.Receive(2000), EventReport(90, 0));
    EXPECT_EQ(listener.Receive(2000), EventReport(94, 1500));

    DeleteTelemetry();
    TelemetryReport(93, 888, 277, 0);
    // Other test programs may send their own start reports meanwhile.
    while (const auto datagram = listener.Receive(200)) {
        EXPECT_NE(*datagram, EventReport(93, 888));
        EXPECT_NE(*datagram, EventReport(93, 777));
    }
}

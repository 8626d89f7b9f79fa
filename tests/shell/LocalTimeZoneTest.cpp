/*
 * Checks how a zone name is taken from the target of a zoneinfo link, and that pinning the zone
 * leaves converted times unchanged. The second test alters TZ for the whole process, so it runs
 * only where TZ is unset and unsets it again at the end.
 */
#include "shell/LocalTimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace {

TEST(LocalTimeZone, a_zoneinfo_link_names_its_zone_and_anything_else_names_none)
{
    // The name is whatever follows "zoneinfo/". An empty rest or one that climbs with ".." gives
    // no name.
    const struct {
        const char* target;
        std::optional<std::string> name;
    } cases[] = {
        { "/usr/share/zoneinfo/Europe/Berlin", "Europe/Berlin" },
        { "../usr/share/zoneinfo/Etc/UTC", "Etc/UTC" },
        { "/usr/share/zoneinfo/UTC", "UTC" },
        { "/usr/share/zoneinfo/", std::nullopt },
        { "/usr/share/zoneinfo/../../../etc/passwd", std::nullopt },
        { "/etc/my-zone-copy", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& entry : cases)
        EXPECT_EQ(ZoneNameOfLink(entry.target), entry.name) << entry.target;
}

TEST(LocalTimeZone, the_pinned_zone_converts_times_as_the_system_zone_did)
{
    const char* before = std::getenv("TZ");
    if (before)
        GTEST_SKIP() << "TZ is set for this test run";
    const std::time_t moments[] = { 0, 1700000000, 1720000000 }; // winter and summer
    std::tm unpinned[3] {};
    // These conversions must come before the pinning, as they are the reference for it.
    for (int i = 0; i < 3; ++i)
        localtime_r(&moments[i], &unpinned[i]);
    PinLocalTimeZone();
    // localtime_r need not look at TZ again by itself, so the change is loaded explicitly.
    tzset();
    for (int i = 0; i < 3; ++i) {
        std::tm pinned {};
        localtime_r(&moments[i], &pinned);
        EXPECT_EQ(pinned.tm_hour, unpinned[i].tm_hour);
        EXPECT_EQ(pinned.tm_gmtoff, unpinned[i].tm_gmtoff);
        EXPECT_STREQ(pinned.tm_zone, unpinned[i].tm_zone);
    }
    unsetenv("TZ");
    tzset();
}

} // namespace

// What pages learn of the browser: the desktop's languages as language
// tags, the browser's version, and the bounded question for it.
#include "platform/engine/chromium/identity/BrowserIdentity.h"
#include "platform/engine/chromium/identity/VersionProbe.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

TEST(BrowserIdentity, locale_names_become_language_tags_and_odd_ones_none)
{
    // Each pair is a locale name and the tag expected of it, with an empty tag for a refused name.
    // The codeset after the dot and the modifier after the @ are dropped and the underscore
    // becomes a hyphen, so sr_RS@latin gives sr-RS. A region may also be digits, as in es_419.
    const std::pair<const char*, const char*> cases[] = {
        { "zh_CN.UTF-8", "zh-CN" },
        { "zh_TW.Big5", "zh-TW" },
        { "en_US", "en-US" },
        { "de", "de" },
        { "sr_RS@latin", "sr-RS" },
        { "es_419.UTF-8", "es-419" },
        { "C", "" },
        { "C.UTF-8", "" },
        { "POSIX", "" },
        { "", "" },
        { "zh_cn", "" }, // a region is upper case
        { "ZH_CN", "" },
        { "x", "" },
        { "en_US --remote-debugging-port=1", "" }, // nothing but a tag reaches the command line
        { "en-US", "" },
    };
    for (const auto& [name, tag] : cases)
        EXPECT_EQ(BrowserIdentity::LanguageTag(name), tag) << name;
}

TEST(BrowserIdentity, the_desktop_languages_follow_the_environment_as_gettext_reads_it)
{
    using BrowserIdentity::DesktopLanguages;
    // A locale with a region gives two entries, the full tag and then the bare language.
    EXPECT_THAT(DesktopLanguages(nullptr, nullptr, nullptr, "zh_CN.UTF-8"), ElementsAre("zh-CN", "zh"));
    // LC_ALL before LC_MESSAGES before LANG.
    EXPECT_THAT(DesktopLanguages(nullptr, "ja_JP.UTF-8", "de_DE", "zh_CN"), ElementsAre("ja-JP", "ja"));
    // An empty LC_ALL counts as unset, so LC_MESSAGES decides.
    EXPECT_THAT(DesktopLanguages(nullptr, "", "de_DE", "zh_CN"), ElementsAre("de-DE", "de"));
    // LANGUAGE lists them in order, but not under the C locale.
    EXPECT_THAT(DesktopLanguages("zh_CN:en_US:zh", nullptr, nullptr, "zh_CN.UTF-8"),
        ElementsAre("zh-CN", "zh", "en-US", "en"));
    EXPECT_THAT(DesktopLanguages("zh_CN", nullptr, nullptr, "C.UTF-8"), IsEmpty());
    EXPECT_THAT(DesktopLanguages(nullptr, nullptr, nullptr, nullptr), IsEmpty());
    // A malformed entry is skipped without losing the ones after it.
    EXPECT_THAT(
        DesktopLanguages("bad name:fr_FR", nullptr, nullptr, "fr_FR.UTF-8"), ElementsAre("fr-FR", "fr"));
}

TEST(BrowserIdentity, the_major_version_is_read_from_the_version_line)
{
    EXPECT_EQ(
        BrowserIdentity::MajorVersion("Chromium 156.0.8078.159 built on Debian GNU/Linux 12 (bookworm)"),
        156);
    EXPECT_EQ(BrowserIdentity::MajorVersion("Google Chrome 120.0.6099.109 "), 120);
    // Neither number is followed by a dot, so the result is 0, not 2 or 156.
    EXPECT_EQ(BrowserIdentity::MajorVersion("Chromium 2 156"), 0);
    EXPECT_EQ(BrowserIdentity::MajorVersion(""), 0);
    EXPECT_EQ(BrowserIdentity::UserAgent(156),
        "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0.0.0 "
        "Safari/537.36");
}

class VersionProbeTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array.
        char pattern[] = "/tmp/zumbra-probe-XXXXXX";
        ASSERT_TRUE(mkdtemp(pattern));
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    // Writes body as an executable shell script and returns its path. The path is the same for
    // each call, so a second script in one test replaces the first.
    std::string Script(const std::string& body)
    {
        const std::string path = m_dir + "/browser";
        // The temporary stream closes at the end of this statement, so the script is complete and
        // no longer open for writing when it is run.
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::string m_dir;
};

TEST_F(VersionProbeTest, a_browser_answers_with_its_first_line)
{
    // The script echoes its first argument, which shows that the probe passes --version. The
    // trailing space is kept, while the newline and the second line are not.
    EXPECT_EQ(VersionProbe::Ask(Script("echo \"Chromium $1 7.1 \"; echo more")), "Chromium --version 7.1 ");
    EXPECT_EQ(VersionProbe::Ask(m_dir + "/missing"), "");
}

TEST_F(VersionProbeTest, a_program_that_never_answers_is_ended_with_what_it_started)
{
    const std::string pids = m_dir + "/pids";
    // The shell starts one sleep in the background, notes its pid, then becomes a second sleep
    // through exec. Killing only the program itself would leave the background one running.
    const std::string program = Script("sleep 30 & echo $! > " + pids + "; exec sleep 30");
    EXPECT_EQ(VersionProbe::Ask(program, std::chrono::milliseconds(100)), "");
    int child = 0;
    std::ifstream(pids) >> child;
    ASSERT_GT(child, 0);
    // Gone or a zombie waiting for its new parent: either way no longer running.
    std::string state;
    // Waits at most about one second, far less than the 30 seconds of the sleep, so its natural
    // end cannot pass for a kill.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
        std::string pid, name;
        state.clear();
        // The state is the third field of stat. If the process is gone, the read fails and state
        // stays empty from the clear above.
        if (!(stat >> pid >> name >> state) || state == "Z")
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(state.empty() || state == "Z") << "state " << state;
}

} // namespace

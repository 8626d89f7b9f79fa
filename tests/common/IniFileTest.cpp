#include "common/IniFile.h"
#include "common/IniDocument.h"

#include "common/PathUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::string_literals;

namespace {

std::string Utf16File(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

class IniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/zumbra-ini-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_path = m_dir / "config.ini";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    void WriteRaw(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string ReadRaw() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    CIniFile Opened()
    {
        CIniFile ini;
        EXPECT_TRUE(ini.SetFile(FromFsPath(m_path.string())));
        return ini;
    }

    std::filesystem::path m_dir;
    std::filesystem::path m_path;
};

} // namespace

TEST_F(IniFileTest, set_file_on_a_missing_file_leaves_just_the_byte_order_mark)
{
    Opened();
    EXPECT_EQ(ReadRaw(), "\xFF\xFE");
}

TEST_F(IniFileTest, set_file_on_a_read_only_file_makes_it_writable_and_leaves_the_content)
{
    WriteRaw(Utf16File(u"[Config]\r\nPlatVer=1.2\r\n"));
    chmod(m_path.c_str(), 0444);
    Opened();
    struct stat info { };
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
    EXPECT_EQ(ReadRaw(), Utf16File(u"[Config]\r\nPlatVer=1.2\r\n"));
}

TEST_F(IniFileTest, set_file_refuses_an_empty_or_over_long_path_and_keeps_the_old_one)
{
    CIniFile ini = Opened();
    EXPECT_FALSE(ini.SetFile(u""));
    EXPECT_FALSE(ini.SetFile(u"/tmp/" + std::u16string(300, u'x')));
    EXPECT_EQ(ini.GetFile(), FromFsPath(m_path.string()));
}

TEST_F(IniFileTest, reads_ignore_case_and_blanks_and_unquote_values)
{
    WriteRaw(Utf16File(u"; other program's note\r\n"
                       u"[Config]\r\n"
                       u"  PlatVer = \"3.1.4\"  \r\n"
                       u"UserName=\u5f20\u4e09\r\n"
                       u"UserId=12abc\r\n"
                       u"Odd=\"\r\n"
                       u"[ homepage ]\r\n"
                       u"LogDir=/d/Log/zumbrahomepage/20210110151500\r\n"
                       u"[Config]\r\n"
                       u"UserName=second section ignored\r\n"));
    const CIniFile ini = Opened();
    const struct {
        std::u16string section, key, expected;
    } cases[] = {
        { u"config", u"platver", u"3.1.4" },
        { u"CONFIG", u"UserName", u"\u5f20\u4e09" },
        { u"Config", u"Odd", u"\"" },
        { u"Homepage", u" LOGDIR ", u"/d/Log/zumbrahomepage/20210110151500" },
        { u"Config", u"Missing", u"fallback" },
        { u"Nowhere", u"PlatVer", u"fallback" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ini.GetString(c.section, c.key, u"fallback"), c.expected)
            << std::string(c.key.begin(), c.key.end());
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserId", 5), 12);
    EXPECT_EQ(ini.ReadInt(u"Config", u"PlatVer", 5), 3);
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserName", 5), 0);
    EXPECT_EQ(ini.ReadInt(u"Config", u"Missing", 5), 5);
}

TEST_F(IniFileTest, a_missing_file_reads_as_defaults)
{
    CIniFile ini;
    EXPECT_EQ(ini.GetString(u"Config", u"PlatVer", u"d"), u"d");
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserId", 0), 0);
    EXPECT_FALSE(ini.WriteString(u"Homepage", u"LogDir", u"x"));
}

TEST_F(IniFileTest, long_values_are_cut_to_the_buffer)
{
    CIniFile ini = Opened();
    ASSERT_TRUE(ini.WriteString(u"Config", u"Long", std::u16string(400, u'v')));
    EXPECT_EQ(ini.GetString(u"Config", u"Long"), std::u16string(298, u'v'));
    char16_t buffer[4];
    EXPECT_EQ(ini.ReadString(u"Config", u"Long", u"", buffer, 4), 3u);
    EXPECT_EQ(std::u16string(buffer), u"vvv");
}

TEST_F(IniFileTest, writes_change_one_line_add_what_is_missing_and_keep_every_other_line)
{
    const std::u16string original = u"garbage without equals\r\n"
                                    u"[Config]\r\n"
                                    u"PlatVer=1.0\r\n"
                                    u"\u0000odd line\r\n"
                                    u"\r\n"
                                    u"[Homepage]\r\n"
                                    u"LogDir=old\r\n"
                                    u"[Other]\r\n"
                                    u"[broken"s;
    WriteRaw(Utf16File(original));
    CIniFile ini = Opened();
    ASSERT_TRUE(ini.WriteString(u"homepage", u"logdir", u"/new/dir"));
    ASSERT_TRUE(ini.WriteString(u"Config", u"UserName", u"bob"));
    ASSERT_TRUE(ini.WriteString(u"", u"Key", u""));
    const std::u16string expected = u"garbage without equals\r\n"
                                    u"[Config]\r\n"
                                    u"PlatVer=1.0\r\n"
                                    u"\u0000odd line\r\n"
                                    u"UserName=bob\r\n"
                                    u"\r\n"
                                    u"[Homepage]\r\n"
                                    u"logdir=/new/dir\r\n"
                                    u"[Other]\r\n"
                                    u"[broken\n"
                                    u"[Base]\r\n"
                                    u"Key=\r\n"s;
    EXPECT_EQ(ReadRaw(), Utf16File(expected));
    EXPECT_EQ(ini.GetString(u"Base", u"Key", u"d"), u"");
}

TEST_F(IniFileTest, a_write_to_a_read_only_file_makes_it_writable_first)
{
    CIniFile ini = Opened();
    chmod(m_path.c_str(), 0444);
    ASSERT_TRUE(ini.WriteString(u"Homepage", u"LoginTime", u"2021-01-10 15:15:00"));
    struct stat info { };
    ASSERT_EQ(stat(m_path.c_str(), &info), 0);
    EXPECT_TRUE(info.st_mode & S_IWUSR);
    EXPECT_EQ(ReadRaw(), Utf16File(u"[Homepage]\r\nLoginTime=2021-01-10 15:15:00\r\n"));
    // Only the new file is left behind: nothing half-written beside it.
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(m_dir), std::filesystem::directory_iterator()), 1);
}

TEST_F(IniFileTest, an_ansi_file_without_byte_order_mark_stays_ansi)
{
    WriteRaw("[Config]\nUserName=\xd5\xc5\xc8\xfd\n"); // 张三 in CP936
    CIniFile ini = Opened();
    EXPECT_EQ(ini.GetString(u"Config", u"UserName"), u"\u5f20\u4e09");
    ASSERT_TRUE(ini.WriteString(u"Config", u"UserId", u"7"));
    EXPECT_EQ(ReadRaw(), "[Config]\nUserName=\xd5\xc5\xc8\xfd\nUserId=7\n");
}

// Regression: a last line without a line end used to gain one on every rewrite.
TEST(IniDocument, an_unchanged_document_is_written_back_byte_for_byte)
{
    const std::string samples[] = {
        Utf16File(u"[a]\r\nk=v"),
        Utf16File(u"\0\n\u312C"s),
        Utf16File(u"x\n\n"),
        "plain ansi\nno end",
        "\xEF\xBB\xBF[u]\nk=v\n",
    };
    for (const std::string& bytes : samples)
        EXPECT_EQ(CIniDocument::Parse(bytes).Serialize(), bytes);
}

/*
 * These tests run CIniFile, and for one round trip CIniDocument alone, against real files and
 * compare the results byte for byte. A fixture test plants raw bytes, binds an object to the path,
 * then reads through the object or writes through it and looks at the raw file again. Text goes in
 * as UTF-16 in either byte order, UTF-8 with a mark, or ANSI, so the encoding, the line ends and
 * the untouched lines are all part of what is compared. Modes and links are set with plain file
 * system calls, since the way a file gets rewritten can change them.
 */
#include "common/IniFile.h"
#include "common/IniDocument.h"

#include "common/PathUtil.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace std::string_literals;

namespace {

// Puts the mark FF FE first and then the low byte of each unit before the high one, so '[' becomes
// 5B 00. The view carries its own length: a text with an embedded NUL must come from a literal
// with the s suffix, as a plain literal would end at the NUL.
std::string Utf16File(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
    }
    return bytes;
}

// Gives each test its own folder. The ini file does not exist until WriteRaw or SetFile makes it,
// so a test can choose which of the two comes first.
class IniFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/zumbra-ini-XXXXXX";
        m_dir = mkdtemp(pattern);
        m_path = m_dir / "config.ini";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the next call opens it. Opening also truncates, which lets loops reuse the path.
    void WriteRaw(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }
    std::string ReadRaw() const
    {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // Binds a new object to the path, which also creates a missing file. It returns a value, so
    // only EXPECT can be used here; ASSERT needs a void function.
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
    // The returned object is dropped at once: the mark is in the file through SetFile alone,
    // without any write.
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
    // 305 characters with the folder prefix. Both refusals must leave the path set by Opened in
    // place, which GetFile shows below.
    EXPECT_FALSE(ini.SetFile(u"/tmp/" + std::u16string(300, u'x')));
    EXPECT_EQ(ini.GetFile(), FromFsPath(m_path.string()));
}

TEST_F(IniFileTest, reads_ignore_case_and_blanks_and_unquote_values)
{
    // Each line holds one reading rule: blanks around key, value and section name, a quoted value,
    // a lone quote, digits followed by letters, and a second [Config] whose UserName must lose
    // against the first one.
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
    // Numbers are taken from the leading digits after unquoting: 12abc gives 12 and "3.1.4" gives
    // 3. A value without leading digits gives 0; the default 5 is only for a missing key.
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserId", 5), 12);
    EXPECT_EQ(ini.ReadInt(u"Config", u"PlatVer", 5), 3);
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserName", 5), 0);
    EXPECT_EQ(ini.ReadInt(u"Config", u"Missing", 5), 5);
}

TEST_F(IniFileTest, a_missing_file_reads_as_defaults)
{
    // SetFile is not called here, so the object has no path: reads fall back to the default and a
    // write reports false.
    CIniFile ini;
    EXPECT_EQ(ini.GetString(u"Config", u"PlatVer", u"d"), u"d");
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserId", 0), 0);
    EXPECT_FALSE(ini.WriteString(u"Homepage", u"LogDir", u"x"));
}

TEST_F(IniFileTest, long_values_are_cut_to_the_buffer)
{
    CIniFile ini = Opened();
    ASSERT_TRUE(ini.WriteString(u"Config", u"Long", std::u16string(400, u'v')));
    // 400 characters are stored but GetString hands back 298. ReadString with a buffer of 4 gives
    // 3 characters and the terminator, and its result does not count the terminator.
    EXPECT_EQ(ini.GetString(u"Config", u"Long"), std::u16string(298, u'v'));
    char16_t buffer[4];
    EXPECT_EQ(ini.ReadString(u"Config", u"Long", u"", buffer, 4), 3u);
    EXPECT_EQ(std::u16string(buffer), u"vvv");
}

TEST_F(IniFileTest, writes_change_one_line_add_what_is_missing_and_keep_every_other_line)
{
    // The s suffix applies to the whole joined literal and keeps the text after the embedded NUL.
    // The last line is a broken section header without a line end.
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
    // The section header keeps its spelling, while the replaced line takes the key as the caller
    // spelled it: LogDir=old becomes logdir=/new/dir.
    ASSERT_TRUE(ini.WriteString(u"homepage", u"logdir", u"/new/dir"));
    // A new key goes after the last line of its section that is not blank, so UserName lands
    // before the empty line that separates [Config] from [Homepage].
    ASSERT_TRUE(ini.WriteString(u"Config", u"UserName", u"bob"));
    // An empty section name stands for [Base]. Appending that section also ends the unfinished
    // "[broken" line, or the two would run together.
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
                                    u"[broken\r\n"
                                    u"[Base]\r\n"
                                    u"Key=\r\n"s;
    EXPECT_EQ(ReadRaw(), Utf16File(expected));
    // A key that is present with an empty value reads as empty, not as the default.
    EXPECT_EQ(ini.GetString(u"Base", u"Key", u"d"), u"");
}

TEST_F(IniFileTest, a_write_to_a_read_only_file_makes_it_writable_first)
{
    CIniFile ini = Opened();
    // Taken away after Opened, because SetFile makes a read-only file writable itself; this way
    // WriteString has to do it.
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
    // The added line ends in a bare \n like the others, and no mark is put in front.
    EXPECT_EQ(ReadRaw(), "[Config]\nUserName=\xd5\xc5\xc8\xfd\nUserId=7\n");
}

// Regression: a last line without a line end used to gain one on every rewrite.
TEST(IniDocument, an_unchanged_document_is_written_back_byte_for_byte)
{
    // Between them the samples lack a last line end, hold a NUL, end in an empty line, or start
    // with a UTF-8 mark; each must survive parsing and writing without an edit.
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

// Regression: writing through a linked config.ini replaced the link by a
// file, and making the file writable changed the mode of the link's target.
TEST_F(IniFileTest, a_linked_config_ini_is_written_in_place_and_its_targets_mode_kept)
{
    const std::filesystem::path target = m_dir / "shared.ini";
    std::ofstream(target, std::ios::binary) << Utf16File(u"[Config]\r\nPlatVer=2\r\n");
    // An unusual mode on purpose: a replaced file or an added write bit would show up as something
    // other than 0640.
    chmod(target.c_str(), 0640);
    std::filesystem::create_symlink(target, m_path);
    CIniFile ini = Opened();
    ASSERT_TRUE(ini.WriteString(u"Homepage", u"LogDir", u"/run"));
    EXPECT_TRUE(std::filesystem::is_symlink(m_path));
    struct stat info { };
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(ReadRaw(), Utf16File(u"[Config]\r\nPlatVer=2\r\n[Homepage]\r\nLogDir=/run\r\n"));

    // A read-only target is not made writable: the write fails instead.
    chmod(target.c_str(), 0444);
    // Opened expects SetFile to succeed even on this read-only target; only the later write may
    // fail.
    CIniFile again = Opened();
    if (geteuid() != 0) { // root writes regardless of the mode
        EXPECT_FALSE(again.WriteString(u"Homepage", u"LogDir", u"/other"));
    }
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0444u);
}

// Regression: lines of another program in CP936 or Latin-1 bytes that the
// code page could not decode came back as U+FFFD after any write.
TEST_F(IniFileTest, a_write_keeps_every_byte_of_the_lines_it_did_not_write)
{
    // The second sample also mixes \n and \r\n, so line ends have to be kept line by line and not
    // set to one kind for the file.
    const std::string samples[] = {
        "[Config]\r\nUserName=\xd5\xc5\xc8\xfd\r\nNote=caf\xe9 \xff\xfe\x80\r\n", // CP936 and Latin-1
        "[Config]\nBroken=\xe4\xb8\r\n\x81\x30 tail\n",
        "\xEF\xBB\xBF[Config]\r\nBad=\xc3\x28\r\n", // UTF-8 with a byte that is not
    };
    for (const std::string& original : samples) {
        WriteRaw(original);
        CIniFile ini = Opened();
        ASSERT_TRUE(ini.WriteString(u"Homepage", u"LogDir", u"/run"));
        const std::string written = ReadRaw();
        // Every sample ends with a line end, so the new section can only follow it and the
        // original must be an exact prefix of the result.
        EXPECT_EQ(written.substr(0, original.size()), original);
        EXPECT_EQ(ini.GetString(u"Homepage", u"LogDir"), u"/run");
    }
}

TEST_F(IniFileTest, a_utf16_big_endian_file_is_read_and_written_as_such)
{
    // The mirror image of Utf16File: mark FE FF and the high byte first, so '[' becomes 00 5B.
    auto bigEndian = [](std::u16string_view text) {
        std::string bytes = "\xFE\xFF";
        for (char16_t c : text) {
            bytes += static_cast<char>(c >> 8);
            bytes += static_cast<char>(c & 0xFF);
        }
        return bytes;
    };
    WriteRaw(bigEndian(u"[Config]\r\nUserName=\u5f20\u4e09\r\nUserId=42\r\n"));
    CIniFile ini = Opened();
    EXPECT_EQ(ini.GetString(u"Config", u"UserName"), u"\u5f20\u4e09");
    EXPECT_EQ(ini.ReadInt(u"Config", u"UserId", 0), 42);
    ASSERT_TRUE(ini.WriteString(u"Homepage", u"LogDir", u"/\u65e5\u5fd7"));
    EXPECT_EQ(ReadRaw(),
        bigEndian(u"[Config]\r\nUserName=\u5f20\u4e09\r\nUserId=42\r\n[Homepage]\r\nLogDir=/\u65e5\u5fd7\r\n"));
}

TEST_F(IniFileTest, one_pair_of_matching_single_or_double_quotes_is_stripped_for_texts_and_numbers)
{
    // Only one outer pair goes, and only if both ends match: ''quoted'' keeps its inner pair,
    // "'a'" loses just the double quotes, while 'x" and a lone ' stay whole. Text without leading
    // digits reads as 0, not as the default -1, since the key exists.
    WriteRaw(Utf16File(u"[Q]\r\nA='8'\r\nB=\"9\"\r\nC='x\"\r\nD=''quoted''\r\nE='\r\nF=\"'a'\"\r\n"));
    const CIniFile ini = Opened();
    const struct {
        std::u16string key, text;
        int number;
    } cases[] = {
        { u"A", u"8", 8 },
        { u"B", u"9", 9 },
        { u"C", u"'x\"", 0 },
        { u"D", u"'quoted'", 0 },
        { u"E", u"'", 0 },
        { u"F", u"'a'", 0 },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ini.GetString(u"Q", c.key), c.text) << std::string(c.key.begin(), c.key.end());
        EXPECT_EQ(ini.ReadInt(u"Q", c.key, -1), c.number) << std::string(c.key.begin(), c.key.end());
    }
}

TEST_F(IniFileTest, a_key_added_after_a_last_line_without_line_end_gets_the_files_line_end)
{
    // The line end is taken from the file: after "[Config]\nA=1" both the unfinished line and the
    // new one get \n, in the other cases \r\n. The second case has to add the section as well.
    const struct {
        std::u16string original, expected;
    } cases[] = {
        { u"[Config]\r\nA=1", u"[Config]\r\nA=1\r\nK=v\r\n" },
        { u"[Other]\r\nA=1", u"[Other]\r\nA=1\r\n[Config]\r\nK=v\r\n" },
        { u"[Config]\nA=1", u"[Config]\nA=1\nK=v\n" },
    };
    for (const auto& c : cases) {
        WriteRaw(Utf16File(c.original));
        CIniFile ini = Opened();
        ASSERT_TRUE(ini.WriteString(u"Config", u"K", u"v"));
        EXPECT_EQ(ReadRaw(), Utf16File(c.expected));
    }
}

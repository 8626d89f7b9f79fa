// CIniFile: the profile file object, read and written with the semantics of
// the Windows profile functions on UTF-16LE files that begin with a byte-order
// mark (UTF-16BE, UTF-8 and ANSI files keep their encoding). The file is
// shared with other programs of the client: a write rewrites the whole file
// into a new file beside it and renames that over the old one, so a reader
// never sees half a file and every line it did not change stays. A config.ini
// that is a symbolic link is written through the link, in place, and the mode
// of the file it names is never changed. The section "Base" stands for a
// section that is missing or empty.
#pragma once

#include <string>
#include <string_view>

class CIniFile {
public:
    static constexpr size_t MAX_PATH_CHARS = 259;

    // Makes an existing file writable, or creates it holding only FF FE.
    // False for an empty or over-long path or a file that cannot be created;
    // the stored path then stays as it was.
    bool SetFile(std::u16string_view path);
    const std::u16string& GetFile() const { return m_strFile; }

    // Leading decimal digits of the value ("12abc" gives 12, "abc" 0);
    // the default when the key is missing or its value is empty.
    int ReadInt(std::u16string_view section, std::u16string_view key, int nDefault) const;
    // Stores at most nSize - 1 characters and a NUL; returns the number stored.
    size_t ReadString(std::u16string_view section, std::u16string_view key, std::u16string_view strDefault,
        char16_t* pBuffer, size_t nSize) const;
    // The value cut to 298 characters.
    std::u16string GetString(
        std::u16string_view section, std::u16string_view key, std::u16string_view strDefault = u"") const;
    bool WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value);

private:
    std::u16string m_strFile;
};

// The process-wide profile object on config.ini, set up by CLog::Init.
CIniFile& ConfigIni();

/*
 * Reads and changes single settings in a profile file, going back to the disk on each call instead
 * of caching, so changes by other programs are seen. SetFile must succeed first, as it stores the
 * path the other methods use. Reads pass the bytes through CIniDocument and fall back to the
 * default when nothing is found. WriteString loads the file, applies one change and writes
 * everything back, through a link with RewriteInPlace and otherwise with ReplaceFile.
 */
#include "common/IniFile.h"

#include "common/IniDocument.h"
#include "common/PathUtil.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>

namespace {

// Has no closing NUL, so a view of it needs the explicit size.
constexpr char BOM_UTF16LE[] = { '\xFF', '\xFE' };

// On failure the bytes read so far stay in the argument; callers must discard them.
bool ReadAll(const std::string& strPath, std::string& bytes)
{
    const int fd = open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buffer[8192];
    ssize_t nRead;
    while ((nRead = read(fd, buffer, sizeof(buffer))) > 0)
        bytes.append(buffer, static_cast<size_t>(nRead));
    close(fd);
    return nRead == 0;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t nWritten = write(fd, bytes.data(), bytes.size());
        if (nWritten <= 0)
            return false;
        // write may take fewer bytes than asked, so the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(nWritten));
    }
    return true;
}

// The Linux form of "clear the read-only attribute": give the owner write access.
bool MakeWritable(const std::string& strPath, const struct stat& info)
{
    if (info.st_mode & S_IWUSR)
        return true;
    // The other mode bits stay: 0444 becomes 0644.
    return chmod(strPath.c_str(), (info.st_mode & 07777) | S_IWUSR) == 0;
}

// Writes the new content beside the file and renames it over the old one.
bool ReplaceFile(const std::string& strPath, std::string_view bytes, mode_t mode)
{
    // The temporary file must be in the same folder, since rename cannot cross file systems.
    // mkostemp replaces the X characters in the string, which later gives rename and unlink the
    // real name.
    std::string strTemp = strPath + ".XXXXXX";
    const int fd = mkostemp(strTemp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file for its owner alone, so the wanted mode is set here. fsync comes
    // before the rename, so the new name does not take over before the content is on disk.
    bool bOk = WriteAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
    // close stands first in the condition so that the descriptor is released even after an earlier
    // failure.
    bOk = close(fd) == 0 && bOk;
    bOk = bOk && rename(strTemp.c_str(), strPath.c_str()) == 0;
    if (!bOk)
        unlink(strTemp.c_str());
    return bOk;
}

// A link is written through, into the file it names, which keeps its mode,
// owner and place: the link stays a link.
bool RewriteInPlace(const std::string& strPath, std::string_view bytes)
{
    const int fd = open(strPath.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The file is opened without truncation and cut after the write: 80 new bytes over 100 old
    // ones leave 20 to remove.
    bool bOk = WriteAll(fd, bytes) && ftruncate(fd, static_cast<off_t>(bytes.size())) == 0 && fsync(fd) == 0;
    return close(fd) == 0 && bOk;
}

bool IsLink(const std::string& strPath)
{
    struct stat info { };
    return lstat(strPath.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// A file that cannot be read looks like an empty one, so look-ups end in the caller's default.
std::string ReadFileOrEmpty(const std::u16string& strFile)
{
    std::string bytes;
    if (!strFile.empty() && !ReadAll(ToFsPath(strFile), bytes))
        bytes.clear();
    return bytes;
}

} // namespace

bool CIniFile::SetFile(std::u16string_view path)
{
    if (path.empty() || path.size() > MAX_PATH_CHARS)
        return false;
    const std::string strPath = ToFsPath(path);
    struct stat info { };
    // lstat also finds a link whose target is missing, so no file is created through it here.
    if (lstat(strPath.c_str(), &info) == 0) {
        // What a link names is not ours to change.
        if (!S_ISLNK(info.st_mode))
            MakeWritable(strPath, info);
    } else {
        const int fd = open(strPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return false;
        bool bOk = fstat(fd, &info) == 0;
        // Another program may have filled the file since the lstat; the mark is written only while
        // it is empty.
        if (bOk && info.st_size == 0)
            bOk = WriteAll(fd, std::string_view(BOM_UTF16LE, sizeof(BOM_UTF16LE)));
        close(fd);
        if (!bOk)
            return false;
    }
    // Stored last, so that the failures above keep the old path.
    m_strFile = path;
    return true;
}

int CIniFile::ReadInt(std::u16string_view section, std::u16string_view key, int nDefault) const
{
    const auto value = CIniDocument::Parse(ReadFileOrEmpty(m_strFile)).Find(section, key);
    if (!value || value->empty())
        return nDefault;
    size_t i = 0;
    bool bNegative = false;
    if ((*value)[0] == u'-' || (*value)[0] == u'+') {
        bNegative = (*value)[0] == u'-';
        ++i;
    }
    int64_t nNumber = 0;
    for (; i < value->size() && (*value)[i] >= u'0' && (*value)[i] <= u'9'; ++i) {
        nNumber = nNumber * 10 + ((*value)[i] - u'0');
        // The cap keeps the 64-bit product from overflowing however many digits follow.
        // "99999999999" stops at 4294967295, which is returned as -1.
        if (nNumber > UINT32_MAX)
            nNumber = UINT32_MAX;
    }
    // Wraps like the Windows call's unsigned result read as an int.
    const auto nBits = static_cast<uint32_t>(bNegative ? -nNumber : nNumber);
    return static_cast<int>(nBits);
}

size_t CIniFile::ReadString(std::u16string_view section, std::u16string_view key,
    std::u16string_view strDefault, char16_t* pBuffer, size_t nSize) const
{
    if (!pBuffer || nSize == 0)
        return 0;
    const auto value = CIniDocument::Parse(ReadFileOrEmpty(m_strFile)).Find(section, key);
    // The default stands in for a missing key only; an empty value gives an empty string, unlike
    // in ReadInt.
    const std::u16string_view text = value ? std::u16string_view(*value) : strDefault;
    const size_t nCount = text.size() < nSize - 1 ? text.size() : nSize - 1;
    text.copy(pBuffer, nCount);
    pBuffer[nCount] = u'\0';
    return nCount;
}

std::u16string CIniFile::GetString(
    std::u16string_view section, std::u16string_view key, std::u16string_view strDefault) const
{
    char16_t buffer[300] = {};
    // The size of 299 includes the NUL.
    ReadString(section, key, strDefault, buffer, 299);
    return std::u16string(buffer);
}

bool CIniFile::WriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value)
{
    if (m_strFile.empty())
        return false;
    const std::string strPath = ToFsPath(m_strFile);
    const bool bLink = IsLink(strPath);
    struct stat info { };
    mode_t mode = 0644;
    if (!bLink && stat(strPath.c_str(), &info) == 0) {
        if (!MakeWritable(strPath, info))
            return false;
        // info still holds the mode from before MakeWritable, so the write bit is added again.
        mode = (info.st_mode & 07777) | S_IWUSR;
    }
    std::string bytes;
    // A missing file is no error: the change is applied to an empty document, which is written as
    // UTF-16LE.
    if (access(strPath.c_str(), F_OK) == 0 && !ReadAll(strPath, bytes))
        return false; // never rewrite a file whose lines could not be read
    CIniDocument document = CIniDocument::Parse(std::move(bytes));
    document.Set(section, key, value);
    return bLink ? RewriteInPlace(strPath, document.Serialize()) : ReplaceFile(strPath, document.Serialize(), mode);
}

CIniFile& ConfigIni()
{
    // Created on the first call and shared, so a SetFile on it redirects every later user.
    static CIniFile instance;
    return instance;
}

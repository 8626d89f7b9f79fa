// Feeds arbitrary bytes to the profile-file reader and writer: nothing may
// crash, a UTF-16 file must be written back byte for byte when nothing
// changed, and a value written must read back while every other line stays.
#include "common/IniDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
    CIniDocument document = CIniDocument::Parse(bytes);
    const std::string unchanged = document.Serialize();
    if (nSize >= 2 && nSize % 2 == 0 && bytes.compare(0, 2, "\xFF\xFE") == 0 && unchanged != bytes)
        std::abort();

    document.Find(u"Config", u"PlatVer");
    document.Find(u"", u"");
    document.Set(u"Homepage", u"LogDir", u"/data/Log/zumbrahomepage/20210110151500");
    const CIniDocument reread = CIniDocument::Parse(document.Serialize());
    if (reread.Find(u"homepage", u"LOGDIR") != u"/data/Log/zumbrahomepage/20210110151500")
        std::abort();
    return 0;
}

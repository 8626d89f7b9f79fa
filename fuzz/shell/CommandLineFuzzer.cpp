// Feeds arbitrary argument vectors (NUL-separated UTF-8) to the command-line
// parser: nothing may crash, and the early scan of the two switches must
// agree with the full parse.
#include "common/TextConvert.h"
#include "shell/CommandLine.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    std::vector<std::u16string> arguments;
    const std::string bytes(reinterpret_cast<const char*>(pData), nSize);
    size_t nStart = 0;
    while (nStart <= bytes.size()) {
        size_t nEnd = bytes.find('\0', nStart);
        if (nEnd == std::string::npos)
            nEnd = bytes.size();
        arguments.push_back(Utf8ToWide(bytes.substr(nStart, nEnd - nStart)));
        nStart = nEnd + 1;
    }
    ProcessSettings parsed;
    const bool bAccepted = ParseArguments(arguments, parsed);
    ProcessSettings scanned;
    ScanLogSwitches(arguments, scanned);
    if (parsed.bInternalStaff != scanned.bInternalStaff || parsed.bIntranet != scanned.bIntranet)
        std::abort();
    if (bAccepted != (parsed.dwMainProcessId != 0 && parsed.dwMainThreadId != 0))
        std::abort();
    return 0;
}

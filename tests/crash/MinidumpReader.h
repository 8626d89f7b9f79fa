#pragma once

// A small, independent reader of minidump files for the tests: checks the header and the stream
// directory and hands out the records of the streams the crash handler writes.

#include "platform/crash/MinidumpFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class MinidumpReader {
public:
    struct ThreadEntry {
        minidump::Thread record;
        minidump::ContextAmd64 context;
    };
    struct ModuleEntry {
        minidump::Module record;
        std::string strName;
        std::vector<uint8_t> cvRecord;
    };

    // Empty with an error text when the file is not a well-formed minidump.
    static std::optional<MinidumpReader> Open(const std::string& strPath, std::string* pError);

    bool HasStream(uint32_t nType) const { return Find(nType) != nullptr; }
    std::string StreamText(uint32_t nType) const;
    std::vector<ThreadEntry> Threads() const;
    std::vector<ModuleEntry> Modules() const;
    std::vector<minidump::MemoryDescriptor> MemoryRanges() const;
    std::optional<minidump::ExceptionStream> Exception() const;
    std::optional<minidump::SystemInfo> SystemInfo() const;
    std::string String(uint32_t nRva) const;

private:
    const minidump::Directory* Find(uint32_t nType) const;
    template<typename T> T At(uint64_t nOffset) const;

    std::vector<uint8_t> m_data;
    std::vector<minidump::Directory> m_directory;
};

/*
 * Loads a whole minidump into memory and decodes its records by file offset. Open checks the
 * header and copies the stream directory into m_directory; the stream methods then look their
 * stream up there through Find and read its records with At, which throws when one would run past
 * the end. An absent stream gives an empty result, which only HasStream tells apart from an empty
 * list.
 */
#include "tests/crash/MinidumpReader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

using namespace minidump;

template<typename T> T MinidumpReader::At(uint64_t nOffset) const
{
    if (nOffset + sizeof(T) > m_data.size())
        throw std::out_of_range("record beyond the end of the dump at " + std::to_string(nOffset));
    // Copied out rather than cast in place, as a record may lie at any byte offset, aligned or
    // not.
    T value;
    memcpy(&value, m_data.data() + nOffset, sizeof(T));
    return value;
}

std::optional<MinidumpReader> MinidumpReader::Open(const std::string& strPath, std::string* pError)
{
    MinidumpReader reader;
    std::ifstream in(strPath, std::ios::binary);
    // A file that cannot be opened gives no bytes, so reading the header below throws and comes
    // back as an error text.
    reader.m_data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    try {
        auto header = reader.At<Header>(0);
        // Only the low 16 bits of the version are compared; the upper half may hold anything.
        if (header.Signature != kSignature || (header.Version & 0xffff) != kVersion) {
            *pError = "bad signature or version";
            return std::nullopt;
        }
        for (uint32_t i = 0; i < header.NumberOfStreams; ++i) {
            auto entry = reader.At<Directory>(header.StreamDirectoryRva + i * sizeof(Directory));
            // Widened to 64 bits so that the sum of two 32-bit values cannot wrap. StreamText
            // relies on this check and reads its range without another.
            if (uint64_t(entry.Location.Rva) + entry.Location.DataSize > reader.m_data.size()) {
                *pError = "stream " + std::to_string(entry.StreamType) + " beyond the end";
                return std::nullopt;
            }
            reader.m_directory.push_back(entry);
        }
    } catch (const std::exception& e) {
        *pError = e.what();
        return std::nullopt;
    }
    return reader;
}

const Directory* MinidumpReader::Find(uint32_t nType) const
{
    for (const auto& entry : m_directory) {
        if (entry.StreamType == nType)
            return &entry;
    }
    return nullptr;
}

std::string MinidumpReader::StreamText(uint32_t nType) const
{
    const Directory* p = Find(nType);
    if (!p)
        return {};
    return std::string(reinterpret_cast<const char*>(m_data.data()) + p->Location.Rva, p->Location.DataSize);
}

std::string MinidumpReader::String(uint32_t nRva) const
{
    uint32_t nBytes = At<uint32_t>(nRva);
    std::string text;
    // The length is in bytes, two for each UTF-16 unit: 6 bytes give three units, at nRva + 4, + 6
    // and + 8. Only the low byte of each is kept, so text beyond Latin-1 does not survive.
    for (uint32_t i = 0; i < nBytes / 2; ++i)
        text += static_cast<char>(At<uint16_t>(nRva + 4 + i * 2));
    return text;
}

std::vector<MinidumpReader::ThreadEntry> MinidumpReader::Threads() const
{
    std::vector<ThreadEntry> threads;
    const Directory* p = Find(kThreadListStream);
    if (!p)
        return threads;
    uint32_t nCount = At<uint32_t>(p->Location.Rva);
    for (uint32_t i = 0; i < nCount; ++i) {
        ThreadEntry entry {};
        entry.record = At<Thread>(p->Location.Rva + 4 + i * sizeof(Thread));
        // A context of another size would be decoded with the wrong layout. Unlike in Open, the
        // exception reaches the caller.
        if (entry.record.ThreadContext.DataSize != sizeof(ContextAmd64))
            throw std::runtime_error("thread context of an unexpected size");
        entry.context = At<ContextAmd64>(entry.record.ThreadContext.Rva);
        threads.push_back(entry);
    }
    return threads;
}

std::vector<MinidumpReader::ModuleEntry> MinidumpReader::Modules() const
{
    std::vector<ModuleEntry> modules;
    const Directory* p = Find(kModuleListStream);
    if (!p)
        return modules;
    uint32_t nCount = At<uint32_t>(p->Location.Rva);
    for (uint32_t i = 0; i < nCount; ++i) {
        ModuleEntry entry;
        entry.record = At<Module>(p->Location.Rva + 4 + i * sizeof(Module));
        entry.strName = String(entry.record.ModuleNameRva);
        const auto& cv = entry.record.CvRecord;
        if (cv.DataSize)
            entry.cvRecord.assign(m_data.begin() + cv.Rva, m_data.begin() + cv.Rva + cv.DataSize);
        modules.push_back(entry);
    }
    return modules;
}

std::vector<MemoryDescriptor> MinidumpReader::MemoryRanges() const
{
    std::vector<MemoryDescriptor> ranges;
    const Directory* p = Find(kMemoryListStream);
    if (!p)
        return ranges;
    uint32_t nCount = At<uint32_t>(p->Location.Rva);
    for (uint32_t i = 0; i < nCount; ++i)
        ranges.push_back(At<MemoryDescriptor>(p->Location.Rva + 4 + i * sizeof(MemoryDescriptor)));
    return ranges;
}

std::optional<ExceptionStream> MinidumpReader::Exception() const
{
    const Directory* p = Find(kExceptionStream);
    if (!p)
        return std::nullopt;
    return At<ExceptionStream>(p->Location.Rva);
}

std::optional<SystemInfo> MinidumpReader::SystemInfo() const
{
    const Directory* p = Find(kSystemInfoStream);
    if (!p)
        return std::nullopt;
    // Qualified because inside this method the plain name means the method itself, not the record
    // type.
    return At<minidump::SystemInfo>(p->Location.Rva);
}

/*
 * Finds a loaded image's build id by reading the other process's memory: the ELF header, then the
 * program headers, then the note segments until one yields an id. ReadRecord counts a short read
 * as a failure. Buffers are fixed in size, so larger header tables and note segments are cut to
 * fit.
 */
#include "platform/crash/ElfBuildId.h"

#include "platform/crash/RawSyscalls.h"

#include <cstring>
#include <elf.h>

namespace elf {

namespace {

constexpr size_t kMaxProgramHeaders = 64;
constexpr size_t kMaxNoteSegment = 4096;

template<typename T> bool ReadRecord(pid_t pid, uint64_t address, T* pOut, size_t nCount = 1)
{
    size_t n = sizeof(T) * nCount;
    return sys::ReadProcessMemory(pid, address, pOut, n) == static_cast<ssize_t>(n);
}

// Walks the notes, each a 12-byte header, a name and a descriptor, and returns the copied id's
// length, or 0 when none matches or a note runs past nSize.
size_t FindBuildIdNote(const uint8_t* p, size_t nSize, size_t nAlign, uint8_t (&pOut)[kMaxBuildIdSize])
{
    size_t pos = 0;
    while (pos + sizeof(Elf64_Nhdr) <= nSize) {
        Elf64_Nhdr note;
        memcpy(&note, p + pos, sizeof(note));
        // The mask needs a power of two; the caller passes 4 or 8. With 4, a 5-byte name takes up
        // 8 bytes.
        size_t nName = (note.n_namesz + nAlign - 1) & ~(nAlign - 1);
        size_t nDesc = (note.n_descsz + nAlign - 1) & ~(nAlign - 1);
        size_t nameAt = pos + sizeof(note);
        size_t descAt = nameAt + nName;
        if (descAt + note.n_descsz > nSize)
            return 0;
        // Comparing 4 bytes includes the NUL after "GNU"; the bounds check above already covers
        // the name.
        if (note.n_type == NT_GNU_BUILD_ID && note.n_namesz == 4 && memcmp(p + nameAt, "GNU", 4) == 0) {
            size_t n = note.n_descsz < kMaxBuildIdSize ? note.n_descsz : kMaxBuildIdSize;
            memcpy(pOut, p + descAt, n);
            return n;
        }
        pos = descAt + nDesc;
    }
    return 0;
}

} // namespace

int ReadBuildId(pid_t pid, uint64_t nBase, uint8_t (&pOut)[kMaxBuildIdSize])
{
    Elf64_Ehdr header;
    // Only a failure here returns -1; later failures return 0, since an ELF header was found.
    if (!ReadRecord(pid, nBase, &header) || memcmp(header.e_ident, ELFMAG, SELFMAG) != 0
        || header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_phentsize != sizeof(Elf64_Phdr))
        return -1;
    Elf64_Phdr phdrs[kMaxProgramHeaders];
    size_t nPhdrs = header.e_phnum < kMaxProgramHeaders ? header.e_phnum : kMaxProgramHeaders;
    if (!ReadRecord(pid, nBase + header.e_phoff, phdrs, nPhdrs))
        return 0;

    // Segment addresses are relative to the lowest loaded one, which sits at the mapping's start.
    uint64_t nLowest = UINT64_MAX;
    for (size_t i = 0; i < nPhdrs; ++i) {
        if (phdrs[i].p_type == PT_LOAD && phdrs[i].p_vaddr < nLowest)
            nLowest = phdrs[i].p_vaddr;
    }
    if (nLowest == UINT64_MAX)
        return 0;
    // Mappings start on page boundaries, so the lowest address is rounded down to 4 KiB first:
    // with nBase 0x7f0000400000 and lowest 0x400040, the bias is 0x7f0000000000.
    uint64_t nBias = nBase - (nLowest & ~uint64_t(0xfff));

    uint8_t notes[kMaxNoteSegment];
    for (size_t i = 0; i < nPhdrs; ++i) {
        if (phdrs[i].p_type != PT_NOTE)
            continue;
        size_t nSize = phdrs[i].p_memsz < kMaxNoteSegment ? phdrs[i].p_memsz : kMaxNoteSegment;
        // An unreadable segment is skipped, as a later one may still hold the id.
        if (!ReadRecord(pid, nBias + phdrs[i].p_vaddr, notes, nSize))
            continue;
        size_t nFound = FindBuildIdNote(notes, nSize, phdrs[i].p_align == 8 ? 8 : 4, pOut);
        if (nFound)
            return static_cast<int>(nFound);
    }
    return 0;
}

} // namespace elf

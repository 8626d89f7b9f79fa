#pragma once

// Reads the GNU build id of an ELF image loaded in another process, from the note segments in its memory.
// Debuggers match a dump's modules to files on disk by this id.

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace elf {

constexpr size_t kMaxBuildIdSize = 64;

// Copies the build id of the image mapped at nBase into pOut and returns its length: 0 when the image has
// none, -1 when no ELF image is mapped there.
int ReadBuildId(pid_t pid, uint64_t nBase, uint8_t (&pOut)[kMaxBuildIdSize]);

} // namespace elf

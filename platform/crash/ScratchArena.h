#pragma once

// Memory set aside when the crash handler is created, handed out on the crash path without any allocator.
// The dump helper works in its own copy of this region, so nothing is ever given back: the helper exits.

#include <cstddef>
#include <cstdint>

class ScratchArena {
public:
    explicit ScratchArena(size_t nBytes);
    ~ScratchArena();
    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

    bool IsValid() const { return m_pBase != nullptr; }
    // Zeroed, 16-byte aligned memory, or nullptr when the arena is used up.
    void* Allocate(size_t nBytes);
    template<typename T> T* AllocateArray(size_t nCount)
    {
        return static_cast<T*>(Allocate(sizeof(T) * nCount));
    }

private:
    uint8_t* m_pBase = nullptr;
    size_t m_nSize = 0;
    size_t m_nUsed = 0;
};

#pragma once

// The name of the next dump file: "<folder>/<UUID>.dmp", the UUID a random one in the form
// "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x". Choosing a new one is safe in a signal handler.

#include "platform/crash/FixedText.h"

class DumpName {
public:
    static constexpr size_t kMaxPath = 4096;

    // False when the folder is too long to hold a dump name.
    bool SetFolder(const char* pszFolder);
    void ChooseNew();
    const char* Path() const { return m_path.c_str(); }

private:
    FixedText<kMaxPath> m_folder;
    FixedText<kMaxPath> m_path;
};

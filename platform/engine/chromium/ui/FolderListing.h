// What the file chooser lists for a folder: its parent ("..", unless it is
// the root), then its folders, then its files, each group sorted by name;
// hidden entries (names starting with a dot) and files the filter does not
// match left out. Names are the file system's bytes, shown as UTF-8. A
// folder that cannot be read lists only its parent.
#pragma once

#include "platform/engine/chromium/ui/FileTypeFilter.h"

#include <string>
#include <vector>

struct FolderEntry {
    std::string name;
    bool folder = false;
};

std::vector<FolderEntry> ListFolder(const std::string& folder, const FileTypeFilter& filter = {});

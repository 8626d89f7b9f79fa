/*
 * Reads a folder once, sorting its entries into folders and files as it goes, and joins the two
 * groups behind the parent entry.
 */
#include "platform/engine/chromium/ui/FolderListing.h"

#include <algorithm>
#include <filesystem>

std::vector<FolderEntry> ListFolder(const std::string& folder, const FileTypeFilter& filter)
{
    namespace fs = std::filesystem;
    std::vector<FolderEntry> folders;
    std::vector<FolderEntry> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, error), end;
         !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.')
            continue;
        // Kept apart from error, which ends the loop: an entry that cannot be examined, such as a
        // broken link, counts as a file and the listing goes on.
        std::error_code statError;
        bool isFolder = it->is_directory(statError);
        if (!isFolder && !filter.Matches(name))
            continue;
        (isFolder ? folders : files).push_back({ name, isFolder });
    }
    // Compares bytes, so Z comes before a.
    auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);
    std::vector<FolderEntry> entries;
    if (fs::path(folder).lexically_normal() != fs::path("/"))
        entries.push_back({ "..", true });
    entries.insert(entries.end(), folders.begin(), folders.end());
    entries.insert(entries.end(), files.begin(), files.end());
    return entries;
}

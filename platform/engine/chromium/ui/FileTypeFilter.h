// Which files the file chooser lists for an input's `accept`: its file
// extensions (".png") and MIME types ("text/plain", "image/*"), the types
// turned into file-name patterns through the desktop's shared MIME database
// (its globs2 file). Names match without regard to ASCII case. An accept
// that names nothing known gives no filter: every file is listed. A whole
// kind of type ("image/*") is named as such, an exact type by its first
// patterns.
#pragma once

#include <string>
#include <vector>

class FileTypeFilter {
public:
    static constexpr const char* kDesktopGlobs = "/usr/share/mime/globs2";

    FileTypeFilter() = default;
    explicit FileTypeFilter(const std::string& accept, const std::string& globsFile = kDesktopGlobs);

    // Nothing to filter by.
    bool Empty() const { return m_patterns.empty(); }
    bool Matches(const std::string& fileName) const;
    // What the accept names, for a person to read: "Image files, *.csv".
    const std::string& Label() const { return m_label; }

private:
    std::vector<std::string> m_patterns; // lower case, for fnmatch
    std::string m_label;
};

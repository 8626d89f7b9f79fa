/*
 * Turns an input's accept list into lower-case file-name patterns plus a readable label, and tests
 * file names against them. The constructor splits the list into items, gives extensions their
 * pattern directly, and collects patterns for MIME types from the globs file. The label is built
 * from the items in accept order before the merged patterns are sorted and stripped of duplicates.
 * Matches then lowers the file name the same way, so both sides compare in one case.
 */
#include "platform/engine/chromium/ui/FileTypeFilter.h"

#include "platform/engine/chromium/ui/UiText.h"

#include <algorithm>
#include <fnmatch.h>
#include <fstream>
#include <sstream>

namespace {

constexpr size_t kLabelPatterns = 3;

// Changes ASCII letters only and ignores the locale, so the bytes of a UTF-8 name beyond ASCII
// pass through intact.
std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
        [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::string Trimmed(const std::string& text)
{
    size_t first = text.find_first_not_of(" \t\r\n");
    size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

std::string KindLabel(const std::string& wildcard)
{
    static const struct {
        const char* kind;
        UiWord label;
    } kinds[] = { { "image/*", UiWord::ImageFiles }, { "audio/*", UiWord::AudioFiles },
        { "video/*", UiWord::VideoFiles }, { "text/*", UiWord::TextFiles } };
    for (const auto& kind : kinds)
        if (wildcard == kind.kind)
            return UiText::Desktop()(kind.label);
    return wildcard;
}

void AddTo(std::string& label, const std::string& part)
{
    if (!part.empty())
        label += (label.empty() ? "" : ", ") + part;
}

bool TypeMatches(const std::string& wanted, const std::string& type)
{
    if (wanted.size() >= 2 && wanted.compare(wanted.size() - 2, 2, "/*") == 0)
        return type.compare(0, wanted.size() - 1, wanted, 0, wanted.size() - 1) == 0;
    return type == wanted;
}

} // namespace

FileTypeFilter::FileTypeFilter(const std::string& accept, const std::string& globsFile)
{
    // Extensions and MIME types in the accept's order, each with its patterns.
    std::vector<std::pair<std::string, std::vector<std::string>>> items;
    std::stringstream list(accept);
    for (std::string item; std::getline(list, item, ',');) {
        // Blank items, a lone "." and words with neither a leading dot nor a slash are dropped
        // here.
        item = Lower(Trimmed(item));
        if (item.size() > 1 && item[0] == '.')
            items.push_back({ item, { "*" + item } });
        else if (item.find('/') != std::string::npos)
            items.push_back({ item, {} });
    }
    // If the file cannot be opened the loop does not run: extensions keep their patterns and MIME
    // types get none.
    std::ifstream globs(globsFile);
    // Lines are weight:type:glob, optionally followed by :flags.
    for (std::string line; std::getline(globs, line) && !items.empty();) {
        size_t typeStart = line.find(':');
        size_t globStart = typeStart == std::string::npos ? typeStart : line.find(':', typeStart + 1);
        if (line.empty() || line[0] == '#' || globStart == std::string::npos)
            continue;
        std::string type = line.substr(typeStart + 1, globStart - typeStart - 1);
        // For "50:text/csv:*.csv" the colons are at 2 and 11, giving type "text/csv" and glob
        // "*.csv". Without a third colon the length comes out huge and substr stops at the line's
        // end.
        std::string glob = line.substr(globStart + 1, line.find(':', globStart + 1) - globStart - 1);
        for (auto& [item, patterns] : items)
            if (item[0] != '.' && TypeMatches(item, type))
                patterns.push_back(Lower(glob));
    }
    for (const auto& [item, patterns] : items) {
        m_patterns.insert(m_patterns.end(), patterns.begin(), patterns.end());
        // A wildcard that found no patterns falls to the loop below, which then adds nothing to
        // the label.
        if (item.back() == '*' && !patterns.empty())
            AddTo(m_label, KindLabel(item));
        else
            for (size_t i = 0; i < patterns.size() && i < kLabelPatterns; ++i)
                AddTo(m_label, patterns[i]);
    }
    // Sorting brings equal patterns together, which unique needs; "image/png, .png" can yield
    // "*.png" twice.
    std::sort(m_patterns.begin(), m_patterns.end());
    m_patterns.erase(std::unique(m_patterns.begin(), m_patterns.end()), m_patterns.end());
}

bool FileTypeFilter::Matches(const std::string& fileName) const
{
    if (m_patterns.empty())
        return true;
    std::string name = Lower(fileName);
    // FNM_PERIOD makes a leading dot need an explicit match, so "*.png" does not match a file
    // named ".png".
    return std::any_of(m_patterns.begin(), m_patterns.end(),
        [&](const std::string& pattern) { return fnmatch(pattern.c_str(), name.c_str(), FNM_PERIOD) == 0; });
}


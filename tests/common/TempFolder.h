// TempFolder: a fresh folder under /tmp for one test, removed with everything
// in it when the test ends; plus small file helpers the tests share.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/zumbra-test-XXXXXX";
        m_path = mkdtemp(pattern);
    }
    ~TempFolder() { std::filesystem::remove_all(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

inline std::string ReadFileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

inline void WriteFileText(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// The argument vectors the uploader stub recorded, one per start.
inline std::vector<std::vector<std::string>> StubRecords(const std::filesystem::path& record)
{
    std::vector<std::vector<std::string>> starts;
    std::istringstream lines(ReadFileText(record));
    std::vector<std::string> current;
    for (std::string line; std::getline(lines, line);) {
        if (line == "--") {
            starts.push_back(current);
            current.clear();
        } else {
            current.push_back(line);
        }
    }
    return starts;
}

inline std::filesystem::path BinDir()
{
    const char* dir = std::getenv("ZUMBRA_BIN_DIR");
    return dir ? dir : ".";
}

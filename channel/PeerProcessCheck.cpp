#include "channel/PeerProcessCheck.h"

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>

namespace {

std::string ReadWholeFile(const char* pszPath)
{
    std::ifstream file(pszPath);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The next whitespace-separated field of a table line, advancing the view.
std::string_view NextField(std::string_view& line)
{
    const std::size_t begin = line.find_first_not_of(" \t");
    if (begin == std::string_view::npos) {
        line = {};
        return {};
    }
    std::size_t end = line.find_first_of(" \t", begin);
    if (end == std::string_view::npos)
        end = line.size();
    const std::string_view field = line.substr(begin, end - begin);
    line.remove_prefix(end);
    return field;
}

} // namespace

void CPeerProcessCheck::SetProcessId(pid_t nPid)
{
    std::lock_guard lock(m_lock);
    if (nPid != m_nPid)
        m_answers.clear();
    m_nPid = nPid;
}

pid_t CPeerProcessCheck::ProcessId() const
{
    std::lock_guard lock(m_lock);
    return m_nPid;
}

void CPeerProcessCheck::ForgetAnswers()
{
    std::lock_guard lock(m_lock);
    m_answers.clear();
}

bool CPeerProcessCheck::IsPeerPort(int nPort)
{
    std::lock_guard lock(m_lock);
    if (m_nPid == 0)
        return true;
    const auto known = m_answers.find(nPort);
    if (known != m_answers.end())
        return known->second;
    const bool bPeer = LookUp(nPort);
    m_answers.emplace(nPort, bPeer);
    return bPeer;
}

bool CPeerProcessCheck::LookUp(int nPort) const
{
    std::vector<uint64_t> inodes = FindSocketInodes(ReadWholeFile("/proc/net/udp"), nPort);
    const std::vector<uint64_t> inodes6 = FindSocketInodes(ReadWholeFile("/proc/net/udp6"), nPort);
    inodes.insert(inodes.end(), inodes6.begin(), inodes6.end());
    if (inodes.empty())
        return false;
    for (const uint64_t inode : inodes) {
        if (!ProcessHoldsSocket(m_nPid, inode))
            return false;
    }
    return true;
}

std::vector<uint64_t> CPeerProcessCheck::FindSocketInodes(std::string_view table, int nPort)
{
    // Line: "sl: local_address rem_address st tx:rx tr:when retrnsmt uid timeout inode ...",
    // the local address as "HEXADDR:HEXPORT".
    std::vector<uint64_t> inodes;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        std::string_view line = table.substr(0, end);
        table.remove_prefix(end == std::string_view::npos ? table.size() : end + 1);

        std::string_view fields[10];
        for (std::string_view& field : fields)
            field = NextField(line);
        const std::string_view local = fields[1];
        const std::size_t colon = local.rfind(':');
        if (fields[0].empty() || fields[0].back() != ':' || colon == std::string_view::npos)
            continue; // the heading or a line we do not understand
        unsigned port = 0;
        const std::string_view portText = local.substr(colon + 1);
        if (std::from_chars(portText.data(), portText.data() + portText.size(), port, 16).ec != std::errc {}
            || static_cast<int>(port) != nPort)
            continue;
        uint64_t inode = 0;
        if (std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode).ec == std::errc {})
            inodes.push_back(inode);
    }
    return inodes;
}

bool CPeerProcessCheck::ProcessHoldsSocket(pid_t nPid, uint64_t inode)
{
    const std::string wanted = "socket:[" + std::to_string(inode) + "]";
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc/" + std::to_string(nPid) + "/fd", error);
         !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code linkError;
        const std::filesystem::path target = std::filesystem::read_symlink(entry->path(), linkError);
        if (!linkError && target.native() == wanted)
            return true;
    }
    return false;
}

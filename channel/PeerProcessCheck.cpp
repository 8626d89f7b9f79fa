#include "channel/PeerProcessCheck.h"

#include <glog/logging.h>

#include <charconv>
#include <fstream>
#include <optional>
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
    if (nPid == m_process.Id())
        return;
    m_answers.clear();
    const std::string problem = m_process.Open(nPid);
    if (!problem.empty())
        LOG(WARNING)
            << "channel: " << problem
            << "; the channel takes packets only from that process's sockets, so it will never connect";
}

pid_t CPeerProcessCheck::ProcessId() const
{
    std::lock_guard lock(m_lock);
    return m_process.Id();
}

void CPeerProcessCheck::ForgetAnswers()
{
    std::lock_guard lock(m_lock);
    m_answers.clear();
}

int CPeerProcessCheck::EndFd() const
{
    std::lock_guard lock(m_lock);
    return m_process.EndFd();
}

bool CPeerProcessCheck::HasEnded() const
{
    std::lock_guard lock(m_lock);
    return m_process.Id() != 0 && m_process.HasEnded();
}

bool CPeerProcessCheck::IsPeerPort(int nPort)
{
    std::lock_guard lock(m_lock);
    if (m_process.Id() == 0)
        return true;
    if (m_process.HasEnded())
        return false;
    const auto known = m_answers.find(nPort);
    if (known != m_answers.end() && StillValid(known->second))
        return known->second.bPeer;
    // New, or the process no longer holds what it held, or an old answer:
    // the port may have changed hands or be shared now, so it is looked up
    // again.
    Answer answer = LookUp(nPort);
    answer.lookedUp = m_now();
    const bool bPeer = answer.bPeer;
    m_answers.insert_or_assign(nPort, std::move(answer));
    return bPeer;
}

void CPeerProcessCheck::SetClock(std::function<Clock::time_point()> now)
{
    std::lock_guard lock(m_lock);
    m_now = std::move(now);
}

bool CPeerProcessCheck::StillValid(const Answer& answer) const
{
    const auto age = m_now() - answer.lookedUp;
    return answer.bPeer ? age < kAcceptanceKeptFor && StillHeld(answer) : age < kRefusalKeptFor;
}

bool CPeerProcessCheck::StillHeld(const Answer& answer) const
{
    for (const auto& [nFd, inode] : answer.sockets) {
        if (!m_process.HoldsSocketAt(nFd, inode))
            return false;
    }
    return true;
}

CPeerProcessCheck::Answer CPeerProcessCheck::LookUp(int nPort) const
{
    std::vector<uint64_t> inodes = FindSocketInodes(ReadWholeFile("/proc/net/udp"), nPort);
    const std::vector<uint64_t> inodes6 = FindSocketInodes(ReadWholeFile("/proc/net/udp6"), nPort);
    inodes.insert(inodes.end(), inodes6.begin(), inodes6.end());
    Answer answer;
    for (const uint64_t inode : inodes) {
        const std::optional<int> nFd = m_process.FindSocket(inode);
        if (!nFd)
            return {};
        answer.sockets.emplace_back(*nFd, inode);
    }
    answer.bPeer = !answer.sockets.empty();
    return answer;
}

bool CPeerProcessCheck::CanSendFromLoopback(std::string_view address)
{
    // The tables' hexadecimal form: 127.0.0.1 and the wildcard, and their
    // IPv6 forms (::ffff:127.0.0.1 and ::) for a dual-stack socket.
    return address == "0100007F" || address == "00000000" || address == "0000000000000000FFFF00000100007F"
        || address == "00000000000000000000000000000000";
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
        // A socket bound to another address (a connected socket of any
        // process on the machine's own address, say) may share the port
        // but cannot have sent from 127.0.0.1: it is no one's to answer for.
        if (!CanSendFromLoopback(local.substr(0, colon)))
            continue;
        uint64_t inode = 0;
        if (std::from_chars(fields[9].data(), fields[9].data() + fields[9].size(), inode).ec == std::errc {})
            inodes.push_back(inode);
    }
    return inodes;
}

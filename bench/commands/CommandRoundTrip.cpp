// Timing program for command handling (not a test). It starts a private
// Xvfb and the web process against a main-client channel of its own, then
// measures:
//  - the command round trip: CMD_SRV_CREATE for a parent that is not a
//    window, answered by CMD_CLIENT_CREATED with handle 0, p50/p99 over
//    10000 commands, beside the raw loopback UDP round trip of this machine
//    measured in the same run, in alternating rounds so that both see the
//    same load. Both timers run from just before the send to the moment a
//    thread blocked in the kernel has the answer in hand: raw, the pinging
//    thread's recv; command, the client channel's receive thread (its
//    arrival stamp). The raw figure holds two sends and two wake-ups; the
//    command figure also holds the web process's three thread hand-overs
//    and its work. The parent 0x7ffffff0 can never be a window (an X
//    resource id keeps its top three bits zero), so the window layer
//    refuses it without asking the X server; a second figure uses a parent
//    that could be a window (0x1ffffff0), which costs the creation's X
//    round trip, as a real parent does. The time until the waiting caller
//    has the answer (one more hand-over, in the client) is printed beside
//    the first;
//  - the idle wake-ups per second of the whole web process with the channel
//    connected (context switches of all its threads), per thread as well;
//  - the resident memory that 5000 small queued records cost.
// Usage: commands_roundtrip_bench [path to zumbrahomepage, by default the one
// beside this program]
#include "commands/CommandSet.h"
#include "commands/MainQueue.h"
#include "commands/ProcCallBack.h"
#include "tools/mainclient/MainClientChannel.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace commands;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 5;
constexpr int kRoundTripsPerRound = 2000; // of each kind
constexpr uint32_t kNoWindowParent = 0x7ffffff0; // never a resource id
constexpr uint32_t kUnknownParent = 0x1ffffff0; // a resource id, but no window

std::vector<uint8_t> Compressed(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> out(compressBound(bytes.size()));
    uLongf length = out.size();
    compress2(out.data(), &length, bytes.data(), bytes.size(), Z_DEFAULT_COMPRESSION);
    out.resize(length);
    return out;
}

std::vector<uint8_t> Record(uint16_t code, uint32_t objId, const void* payload = nullptr, size_t length = 0)
{
    std::vector<uint8_t> record(kHeaderSize + length);
    const CmdHeader header { static_cast<uint32_t>(record.size()), code, 0, objId };
    std::memcpy(record.data(), &header, sizeof header);
    if (length)
        std::memcpy(record.data() + kHeaderSize, payload, length);
    return record;
}

CmdHeader HeaderOf(const std::vector<uint8_t>& packetPayload)
{
    uint8_t record[64] = {};
    uLongf length = sizeof record;
    CmdHeader header {};
    // Events here are small; larger ones are not what this program waits for.
    if (uncompress(record, &length, packetPayload.data(), packetPayload.size()) == Z_OK && length >= 12)
        std::memcpy(&header, record, sizeof header);
    return header;
}

struct Percentiles {
    double p50;
    double p99;
};

Percentiles Of(std::vector<double> micros)
{
    std::sort(micros.begin(), micros.end());
    return { micros[micros.size() / 2], micros[micros.size() * 99 / 100] };
}

double MicrosSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Round trips of a small datagram between two loopback sockets, the echo on
// a thread of its own.
std::vector<double> RawUdpRoundTrips(int count)
{
    const int echo = socket(AF_INET, SOCK_DGRAM, 0);
    const int ping = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(echo, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t addressLength = sizeof address;
    getsockname(echo, reinterpret_cast<sockaddr*>(&address), &addressLength);
    std::thread echoer([echo, count] {
        char buffer[256];
        sockaddr_in from {};
        for (int i = 0; i < count; ++i) {
            socklen_t fromLength = sizeof from;
            const ssize_t n
                = recvfrom(echo, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
            if (n > 0)
                sendto(
                    echo, buffer, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fromLength);
        }
    });
    std::vector<double> micros;
    char datagram[80] = {};
    for (int i = 0; i < count; ++i) {
        const Clock::time_point start = Clock::now();
        sendto(ping, datagram, sizeof datagram, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
        recv(ping, datagram, sizeof datagram, 0);
        micros.push_back(MicrosSince(start));
    }
    echoer.join();
    close(echo);
    close(ping);
    return micros;
}

// A private X server; its display number, or empty.
std::string StartXvfb(pid_t* pPid)
{
    int fds[2];
    if (pipe(fds) != 0)
        return {};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        const std::string fd = std::to_string(fds[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1280x800x24",
            static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char buffer[32] = {};
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    close(fds[0]);
    *pPid = pid;
    if (n <= 0)
        return {};
    return ":" + std::string(buffer, static_cast<size_t>(n - (buffer[n - 1] == '\n' ? 1 : 0)));
}

// Context switches of every thread of a process, by thread name.
std::map<std::string, long> ContextSwitches(pid_t pid)
{
    std::map<std::string, long> switches;
    const std::string taskDir = "/proc/" + std::to_string(pid) + "/task";
    DIR* dir = opendir(taskDir.c_str());
    if (!dir)
        return switches;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        std::ifstream status(taskDir + "/" + entry->d_name + "/status");
        std::string line, name;
        long total = 0;
        while (std::getline(status, line)) {
            if (line.rfind("Name:", 0) == 0)
                name = line.substr(line.find_first_not_of(" \t", 5));
            else if (line.find("ctxt_switches:") != std::string::npos)
                total += std::stol(line.substr(line.find(':') + 1));
        }
        switches[name + "/" + entry->d_name] += total;
    }
    closedir(dir);
    return switches;
}

long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

void MeasureQueuedRecords()
{
    MainQueue queue;
    CProcCallBack callback;
    callback.SetQueue(&queue);
    const std::vector<uint8_t> packet = Compressed(Record(CMD_SRV_GO_BACK, 1));
    const long before = ResidentKilobytes();
    for (size_t i = 0; i < MainQueue::kMaxRecords; ++i)
        callback.OnRecv(
            vanduProcClient::REC_DATA, static_cast<int32_t>(packet.size()), packet.data(), 0, "", 0, 0, 0, 0);
    const long after = ResidentKilobytes();
    std::printf("queued records: %zu small records cost %+ld KiB resident (goal <= +10240 KiB)\n",
        queue.Size(), after - before);
}

class TemporaryFolder {
public:
    TemporaryFolder()
    {
        char pattern[] = "/tmp/zumbra-bench-XXXXXX";
        if (mkdtemp(pattern))
            m_path = pattern;
    }
    ~TemporaryFolder()
    {
        if (!m_path.empty())
            std::filesystem::remove_all(m_path);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

} // namespace

int main(int argc, char** argv)
{
    // By default the web process built beside this program.
    std::string program = argc > 1 ? argv[1] : "";
    if (program.empty()) {
        const std::string self = argv[0];
        const size_t slash = self.rfind('/');
        program = (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/zumbrahomepage";
    }
    // The web process runs in a folder of its own: a relative path would miss it there.
    program = std::filesystem::absolute(program).string();

    pid_t xvfb = 0;
    const std::string display = StartXvfb(&xvfb);
    if (display.empty()) {
        std::fprintf(stderr, "could not start Xvfb\n");
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);

    MainClientChannel client;
    if (!client.Open(MainClientChannel::kSystemChosenPort)) {
        std::fprintf(stderr, "could not open the main client's channel\n");
        return 1;
    }
    const std::string proc = "-proc=" + std::to_string(getpid());
    const std::string thr = "-thr=" + std::to_string(syscall(SYS_gettid));
    const std::string port = "-port=" + std::to_string(client.Port());
    // The web process leaves an empty cmd.exe in its working folder: a
    // temporary one, gone with the run.
    TemporaryFolder work;
    const pid_t web = fork();
    if (web == 0) {
        if (chdir(work.Path().c_str()) != 0)
            _exit(126);
        // Its log lines and traces would drown the figures.
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, STDOUT_FILENO);
        dup2(devNull, STDERR_FILENO);
        execl(program.c_str(), program.c_str(), proc.c_str(), thr.c_str(), port.c_str(),
            static_cast<char*>(nullptr));
        _exit(127);
    }
    client.SetPeerProcessId(web);

    int nExit = 1;
    const std::optional<MainClientChannel::Packet> connected = client.WaitForData(10s);
    if (!connected || HeaderOf(connected->payload).wCmd != CMD_CLIENT_CONNECTED) {
        std::fprintf(stderr, "%s did not connect\n", program.c_str());
    } else {
        client.SendData(Compressed(Record(CMD_SRV_ENABLE_EVENTS, 0)));
        // Two stops for each command: when the client's receive thread had the
        // answer in hand (the like of the raw figure, whose timer stops when the
        // receiving thread's recv returns), and when the waiting caller got it
        // (plus the client's own hand-over from its receive thread).
        std::vector<double> rawMicros;
        std::vector<double> micros;
        std::vector<double> callerMicros;
        std::vector<double> askedMicros;
        uint32_t id = 0;
        auto createRoundTrips = [&](uint32_t hParent, std::vector<double>& stops,
                                    std::vector<double>* callerStops) {
            WebCreateInfo info {};
            info.hParent = hParent;
            info.rcBrowser = { 0, 0, 100, 100 };
            for (int i = 0; i < kRoundTripsPerRound; ++i) {
                ++id;
                const std::vector<uint8_t> packet
                    = Compressed(Record(CMD_SRV_CREATE, id, &info, sizeof info));
                const Clock::time_point start = Clock::now();
                client.SendData(packet);
                for (;;) {
                    const std::optional<MainClientChannel::Packet> answer = client.WaitForData(2s);
                    if (!answer) {
                        std::fprintf(stderr, "no answer to command %u\n", id);
                        break;
                    }
                    const CmdHeader header = HeaderOf(answer->payload);
                    if (header.wCmd == CMD_CLIENT_CREATED && header.dwObjID == id) {
                        stops.push_back(
                            std::chrono::duration<double, std::micro>(answer->received - start).count());
                        break;
                    }
                }
                if (callerStops)
                    callerStops->push_back(MicrosSince(start));
            }
        };
        for (int round = 0; round < kRounds; ++round) {
            const std::vector<double> raw = RawUdpRoundTrips(kRoundTripsPerRound);
            rawMicros.insert(rawMicros.end(), raw.begin(), raw.end());
            createRoundTrips(kNoWindowParent, micros, &callerMicros);
            createRoundTrips(kUnknownParent, askedMicros, nullptr);
        }
        for (std::vector<double>* values : { &micros, &callerMicros, &askedMicros })
            if (values->empty())
                values->push_back(0);
        const Percentiles raw = Of(rawMicros);
        const Percentiles command = Of(micros);
        const Percentiles caller = Of(callerMicros);
        const Percentiles asked = Of(askedMicros);
        std::printf(
            "raw UDP round trip:      p50 %7.1f us  p99 %7.1f us  (send to the receiving thread's recv)\n",
            raw.p50, raw.p99);
        std::printf(
            "command round trip:      p50 %7.1f us  p99 %7.1f us  (p50 %.2f x raw, goal <= 3; send to "
            "the client's receive thread)\n",
            command.p50, command.p99, command.p50 / raw.p50);
        std::printf("  as the caller sees it: p50 %7.1f us  p99 %7.1f us  (plus the client's thread hop)\n",
            caller.p50, caller.p99);
        std::printf("with an X round trip:    p50 %7.1f us  p99 %7.1f us  (p50 %.2f x raw; a parent the X "
                    "server is asked about)\n",
            asked.p50, asked.p99, asked.p50 / raw.p50);

        std::this_thread::sleep_for(1s);
        const std::map<std::string, long> first = ContextSwitches(web);
        constexpr int kIdleSeconds = 5;
        std::this_thread::sleep_for(std::chrono::seconds(kIdleSeconds));
        const std::map<std::string, long> second = ContextSwitches(web);
        long total = 0;
        std::ostringstream perThread;
        for (const auto& [thread, count] : second) {
            const auto before = first.find(thread);
            const long delta = count - (before == first.end() ? 0 : before->second);
            total += delta;
            perThread << "  " << thread << ": " << static_cast<double>(delta) / kIdleSeconds << "/s\n";
        }
        std::printf("idle wake-ups:           %.1f/s for the whole process (goal <= 20)\n%s",
            static_cast<double>(total) / kIdleSeconds, perThread.str().c_str());

        client.SendData(Compressed(Record(CMD_SRV_CLIENT_FINISH, 0)));
    }
    int status = 0;
    for (int i = 0; i < 100 && waitpid(web, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(50ms);
    if (waitpid(web, &status, WNOHANG) == 0) {
        kill(web, SIGKILL);
        waitpid(web, &status, 0);
    }
    nExit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("web process exit code:   %d\n", nExit);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);

    MeasureQueuedRecords();
    return nExit == 0 ? 0 : 1;
}

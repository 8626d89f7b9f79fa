/*
 * Starts the opener as a child process with a reduced set of descriptors and an empty signal mask,
 * reports whether the start succeeded, and leaves the reaping to a background thread.
 */
#include "CefViewBrowserApp/DesktopUrlOpener.h"

#include <glog/logging.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace {

constexpr char kOpenerProgram[] = "xdg-open";

} // namespace

bool OpenWithDesktopHandler(const std::string& strUrl)
{
    std::string strProgram = kOpenerProgram;
    std::string strArgument = strUrl;
    // posix_spawnp wants writable char pointers, hence the two local string copies; the array must
    // end with a null pointer.
    char* argv[] = { strProgram.data(), strArgument.data(), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // The engine threads block signals of their own; the opener starts clean.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals;
    sigemptyset(&noSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const int nError = posix_spawnp(&pid, kOpenerProgram, &actions, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawnp returns the error number itself instead of setting errno. Zero says only that
    // the child started, not that it could open the address.
    if (nError != 0) {
        LOG(INFO) << "xdg-open failed. code=" << nError;
        return false;
    }
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    return true;
}

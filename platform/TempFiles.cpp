#include "platform/TempFiles.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace acip::temp_files {

namespace {

// The one list of the process, as the signals are the process's. Never destroyed: a signal may
// come while the program's statics are being torn down.
struct List {
    std::mutex lock;
    std::vector<std::string> names;
    bool watched = false;  // RemoveOnSignals() is in force
    sigset_t signals{};    // the signals it watches
};

List& TheList()
{
    static List* const list = new List;
    return *list;
}

void Forget(List& list, const std::string& name)
{
    const auto found = std::find(list.names.begin(), list.names.end(), name);
    if (found != list.names.end()) list.names.erase(found);
}

// The signals that end the process after its files are removed: those of the four that the
// process was not started with set to be ignored.
sigset_t EndingSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        struct sigaction action {};
        if (::sigaction(sig, nullptr, &action) == 0 && action.sa_handler == SIG_IGN) continue;
        sigaddset(&set, sig);
    }
    return set;
}

bool IsEmpty(const sigset_t& set)
{
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ})
        if (sigismember(&set, sig) == 1) return false;
    return true;
}

// Removes the listed files and ends the process by sig, which the calling thread blocks.
[[noreturn]] void EndBy(int sig)
{
    List& list = TheList();
    list.lock.lock();  // kept: nothing is made or moved from now on
    for (const std::string& name : list.names) ::unlink(name.c_str());
    // End by the signal itself, so that the caller sees the status it would have seen.
    std::signal(sig, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    std::raise(sig);
    std::_Exit(128 + sig);  // a signal whose default is to go on: end anyway
}

[[noreturn]] void Watch(sigset_t set)
{
    int sig = 0;
    while (sigwait(&set, &sig) != 0) {
    }
    EndBy(sig);
}

}  // namespace

int Create(std::string& name)
{
    List& list = TheList();
    const std::lock_guard<std::mutex> hold(list.lock);
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) list.names.push_back(name);
    return fd;
}

bool MoveInto(const std::string& name, const std::string& target)
{
    // Outside the lock, so that the workers of a batch move their files into place side by
    // side (a rename over a large file takes a while): a removal that comes meanwhile finds the
    // file still there, which then never reaches its target, or gone to its target, complete.
    if (::rename(name.c_str(), target.c_str()) != 0) return false;
    List& list = TheList();
    const std::lock_guard<std::mutex> hold(list.lock);
    Forget(list, name);
    return true;
}

void Remove(const std::string& name)
{
    List& list = TheList();
    const std::lock_guard<std::mutex> hold(list.lock);
    ::unlink(name.c_str());
    Forget(list, name);
}

bool RemoveOnSignals()
{
    const sigset_t set = EndingSignals();
    List& list = TheList();
    if (IsEmpty(set)) return true;  // all ignored: nothing to wait for
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, &set, &before);
    try {
        std::thread(Watch, set).detach();
    } catch (const std::system_error& e) {  // no thread can be had: a limit on memory or tasks
        pthread_sigmask(SIG_SETMASK, &before, nullptr);
        errno = e.code().value();
        return false;
    }
    const std::lock_guard<std::mutex> hold(list.lock);
    list.watched = true;
    list.signals = set;
    return true;
}

void FileSizeLimitReached()
{
    List& list = TheList();
    bool watched = false;
    {
        const std::lock_guard<std::mutex> hold(list.lock);
        watched = list.watched && sigismember(&list.signals, SIGXFSZ) == 1;
    }
    if (watched) EndBy(SIGXFSZ);
}

}  // namespace acip::temp_files

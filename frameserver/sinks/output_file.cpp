#include "frameserver/sinks/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <random>
#include <stdexcept>

#include "frameserver/sinks/fd_io.h"
#include "frameserver/env/signal_stack.h"

namespace om::server {

namespace {

// The file being written, for the signal handler (which may only unlink and leave):
// its folder, held open, and its name in it.
char pendingName[NAME_MAX + 1];
std::atomic<int> pendingFolder{-1};

extern "C" void onSignal(int sig)
{
    const int folder = pendingFolder.exchange(-1);
    if (folder >= 0) ::unlinkat(folder, pendingName, 0);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

// The signals whose default action ends the program. SIGKILL and SIGSTOP cannot be
// caught; SIGPIPE is ignored for the whole program; SIGXFSZ is handled apart.
constexpr int terminating[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,
                               SIGUSR1, SIGSEGV, SIGUSR2,   SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM,
                               SIGPROF, SIGIO,   SIGPWR,    SIGSYS,
#ifdef SIGSTKFLT
                               SIGSTKFLT,
#endif
};

// True when the signal still has the action it had when the program started: a
// signal ignored by whoever started us (nohup, a background job) stays ignored, and
// a handler installed before main (a sanitizer's) is kept.
bool atDefault(int sig)
{
    struct sigaction current {};
    return ::sigaction(sig, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
           current.sa_handler == SIG_DFL;
}

std::string randomSuffix()
{
    static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mt19937_64 generator{std::random_device{}()};
    std::string s(6, 'A');
    for (char& c : s) c = letters[generator() % (sizeof letters - 1)];
    return s;
}

} // namespace

void OutputFile::removeOnSignals()
{
    AlternateSignalStack::forThisThread();
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // On the alternate stack, so that a stack overflow still removes the file.
    action.sa_flags = SA_ONSTACK;
    for (int sig : terminating)
        if (atDefault(sig)) ::sigaction(sig, &action, nullptr);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        if (atDefault(sig)) ::sigaction(sig, &action, nullptr);
    // A file-size limit then fails the write with EFBIG, reported like a full disk.
    if (atDefault(SIGXFSZ)) std::signal(SIGXFSZ, SIG_IGN);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    name_ = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (name_.empty()) throw std::runtime_error("the output " + path_ + " names a folder, not a file");
    const std::string where = folder.empty() ? "." : folder;
    const auto cannotCreate = [&](int error) {
        return std::runtime_error("cannot create " + path_ + " (a temporary file in " + where +
                                  "): " + systemReason(error));
    };
    // Everything below is relative to the folder as it is now, wherever it is moved.
    folder_ = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw cannotCreate(errno);
    struct stat st {};
    if (::fstatat(folder_, name_.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) {
        ::close(folder_);
        throw std::runtime_error("the output " + path_ + " is a folder");
    }
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary_ = "." + name_ + "." + randomSuffix();
        if (temporary_.size() > NAME_MAX) {
            error = ENAMETOOLONG;
            break;
        }
        // The mode a new file normally gets (0666 less the umask).
        fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        error = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) {
        ::close(folder_);
        temporary_.clear();
        throw cannotCreate(error);
    }
    std::strcpy(pendingName, temporary_.c_str());
    pendingFolder.store(folder_);
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (temporary_.empty()) return;
    pendingFolder.store(-1);
    if (fd_ >= 0) ::close(fd_);
    ::unlinkat(folder_, temporary_.c_str(), 0);
    ::close(folder_);
    fd_ = -1;
    folder_ = -1;
    temporary_.clear();
}

void OutputFile::commit()
{
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int error = errno;
        discard();
        throw std::runtime_error("cannot write " + path_ + ": " + systemReason(error));
    }
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw std::runtime_error("cannot create " + path_ + ": " + systemReason(error));
    }
    pendingFolder.store(-1);
    ::close(folder_);
    folder_ = -1;
    temporary_.clear();
}

} // namespace om::server

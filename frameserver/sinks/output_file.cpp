#include "frameserver/sinks/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string_view>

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

// ".name.XXXXXX", within NAME_MAX: a long name gives up the tail of its copy, never
// the random part. Cut at a character boundary so the name stays valid UTF-8.
std::string temporaryName(const std::string& name)
{
    const std::size_t room = NAME_MAX - std::string_view(".").size() - std::string_view(".XXXXXX").size();
    std::size_t keep = std::min(name.size(), room);
    while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80) --keep;
    std::string temporary;
    temporary.reserve(keep + 8);
    temporary.push_back('.');
    temporary.append(name, 0, keep);
    temporary.push_back('.');
    temporary.append(randomSuffix());
    return temporary;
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
    std::string where = folder.empty() ? "." : folder;
    const auto cannotCreate = [&](int error) {
        return std::runtime_error("cannot create " + path_ + " (a temporary file in " + where +
                                  "): " + systemReason(error));
    };
    // Everything below is relative to the folder as it is now, wherever it is moved.
    folder_ = ::open(where.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder_ < 0) throw cannotCreate(errno);
    const int linkError = followSymlinks(where);
    if (linkError != 0) {
        ::close(folder_);
        throw std::runtime_error("cannot write " + path_ + " through its symbolic link: " + systemReason(linkError));
    }
    struct stat st {};
    const bool exists = ::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (name_.size() > NAME_MAX) {
        ::close(folder_);
        throw cannotCreate(ENAMETOOLONG);
    }
    if (exists && S_ISDIR(st.st_mode)) {
        ::close(folder_);
        throw std::runtime_error("the output " + path_ + " is a folder");
    }
    // A pipe, a device or a socket is written as it is: there is no file to replace
    // (and renaming over /dev/null through a link would replace the device).
    if (exists && !S_ISREG(st.st_mode)) {
        fd_ = ::openat(folder_, name_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        const int error = errno;
        ::close(folder_);
        folder_ = -1;
        if (fd_ < 0) throw std::runtime_error("cannot write " + path_ + ": " + systemReason(error));
        return;
    }
    // A file replaced keeps its permissions; the temporary one is never more open than
    // them, even for a moment (creation applies the umask on top, fchmod then sets them
    // exactly). A new file gets the mode new files normally get (0666 less the umask).
    const bool replaces = exists && S_ISREG(st.st_mode);
    const mode_t mode = replaces ? (st.st_mode & 0777) : 0666;
    otherLinks_ = replaces && st.st_nlink > 1 ? static_cast<int>(st.st_nlink - 1) : 0;
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        temporary_ = temporaryName(name_);
        fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        error = fd_ < 0 ? errno : 0;
    }
    if (fd_ < 0) {
        ::close(folder_);
        temporary_.clear();
        throw cannotCreate(error);
    }
    if (replaces) {
        // The group too where we may give it (our own groups; any owner for root).
        if (::fchown(fd_, st.st_uid, st.st_gid) != 0) (void)::fchown(fd_, static_cast<uid_t>(-1), st.st_gid);
        (void)::fchmod(fd_, mode);
    }
    std::strcpy(pendingName, temporary_.c_str());
    pendingFolder.store(folder_);
}

// A symbolic link as the output means its target: the file is written beside the
// target and replaces it (a link to nothing creates its target), and the link stays.
int OutputFile::followSymlinks(std::string& where)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::fstatat(folder_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(st.st_mode)) return 0;
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(folder_, name_.c_str(), target, sizeof target - 1);
        if (length < 0) return errno;
        if (length == 0) return ENOENT;
        target[length] = '\0';
        const std::string t(target, static_cast<std::size_t>(length));
        const std::size_t slash = t.rfind('/');
        const std::string name = slash == std::string::npos ? t : t.substr(slash + 1);
        if (name.empty() || name == "." || name == "..") return EISDIR;
        if (slash != std::string::npos) {
            // Relative targets are read from the link's own folder.
            const std::string folder = slash == 0 ? "/" : t.substr(0, slash);
            const int next = ::openat(folder_, folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
            if (next < 0) return errno;
            ::close(folder_);
            folder_ = next;
            // Named for messages as the user would find it.
            where = folder[0] == '/' ? folder : (where == "." ? "" : where) + folder;
            if (where.back() != '/') where += '/';
        }
        name_ = name;
    }
    return ELOOP;
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (temporary_.empty()) {
        if (fd_ >= 0) ::close(fd_); // written as it is: nothing to remove
        fd_ = -1;
        return;
    }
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
    if (temporary_.empty()) return; // a pipe or a device, written as it is
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw std::runtime_error("cannot create " + path_ + ": " + systemReason(error));
    }
    pendingFolder.store(-1);
    ::close(folder_);
    folder_ = -1;
    temporary_.clear();
    if (otherLinks_ > 0)
        std::fprintf(stderr, "ombrel: %s was replaced; its %d other name%s (hard link%s) keep%s the old contents\n",
                     path_.c_str(), otherLinks_, otherLinks_ == 1 ? "" : "s", otherLinks_ == 1 ? "" : "s",
                     otherLinks_ == 1 ? "s" : "");
}

} // namespace om::server

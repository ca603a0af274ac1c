/*
 * Creates a temporary file beside the target, lets the caller write through its descriptor, and
 * then either renames it into place or unlinks it. A non-empty temporary_ means there is still
 * something to remove; discard and commit both clear it, so destruction afterwards does nothing. A
 * path and a flag shared by the whole process tell the signal handler what to unlink, and they
 * describe one output at a time.
 */
#include "frameserver/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "frameserver/fd_io.h"

namespace om::host {

namespace {

// The file being written, for the signal handler (which may only unlink and leave).
char pendingPath[PATH_MAX + 64];
std::atomic<bool> pending{false};

extern "C" void onSignal(int sig)
{
    if (pending.load()) ::unlink(pendingPath);
    // With the default action restored, raising the signal again ends the process by that signal,
    // so its parent sees the real cause.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

void OutputFile::removeOnSignals()
{
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, onSignal);
}

OutputFile::OutputFile(std::string path) : path_(std::move(path))
{
    const std::size_t slash = path_.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : path_.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
    if (base.empty()) throw std::runtime_error("the output " + path_ + " names a folder, not a file");
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        throw std::runtime_error("the output " + path_ + " is a folder");
    // Staying in the target's folder keeps the later rename within one file system. For out/a.y4m
    // the pattern is out/.a.y4m.XXXXXX.
    std::string name = folder + "." + base + ".XXXXXX";
    if (name.size() >= PATH_MAX) throw std::runtime_error("the output path " + path_ + " is too long");
    std::vector<char> buf(name.begin(), name.end());
    buf.push_back('\0');
    fd_ = ::mkostemp(buf.data(), O_CLOEXEC);
    if (fd_ < 0)
        throw std::runtime_error("cannot create " + path_ + " (a temporary file in " + (folder.empty() ? "." : folder) +
                                 "): " + systemReason(errno));
    temporary_ = buf.data();
    // mkostemp makes the file private; give it the mode a new file normally gets.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd_, 0666 & ~mask);
    std::strcpy(pendingPath, temporary_.c_str());
    pending.store(true);
}

OutputFile::~OutputFile()
{
    discard();
}

void OutputFile::discard()
{
    if (temporary_.empty()) return;
    pending.store(false);
    if (fd_ >= 0) ::close(fd_);
    ::unlink(temporary_.c_str());
    fd_ = -1;
    temporary_.clear();
}

void OutputFile::commit()
{
    // Cleared before closing, so that discard does not close the same number again.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        // Saved because the calls in discard may overwrite errno.
        const int error = errno;
        discard();
        throw std::runtime_error("cannot write " + path_ + ": " + systemReason(error));
    }
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) {
        const int error = errno;
        discard();
        throw std::runtime_error("cannot create " + path_ + ": " + systemReason(error));
    }
    pending.store(false);
    temporary_.clear();
}

} // namespace om::host

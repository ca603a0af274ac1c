/*
 * Points descriptor 2 at an in-memory file until release points it back and reads that file from
 * the start. A held_ of -1 means no capture is active, as after a failed set-up or an earlier
 * release, so releasing again does nothing.
 */
#include "frameserver/env/stderr_capture.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace om::server {

StandardErrorCapture::StandardErrorCapture()
{
    // Text buffered earlier must go to the old target, not into the held file.
    std::fflush(stderr);
    // An anonymous file rather than a pipe: nothing blocks however much is written.
    held_ = memfd_create("ombrel-stderr", MFD_CLOEXEC);
    if (held_ < 0) return;
    saved_ = dup(STDERR_FILENO);
    if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
        if (saved_ >= 0) close(saved_);
        close(held_);
        saved_ = held_ = -1;
    }
}

StandardErrorCapture::~StandardErrorCapture()
{
    release();
}

std::string StandardErrorCapture::release()
{
    std::string text;
    if (held_ < 0) return text;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    char buf[4096];
    for (off_t at = 0;;) {
        // pread takes its own offset, since the writes left the file position at the end.
        const ssize_t n = pread(held_, buf, sizeof buf, at);
        if (n <= 0) break;
        text.append(buf, static_cast<std::size_t>(n));
        at += n;
    }
    close(held_);
    saved_ = held_ = -1;
    return text;
}

} // namespace om::server

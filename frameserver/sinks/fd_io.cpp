/*
 * Moves bytes between file descriptors and memory, looping until the whole request is done, since
 * the system may transfer less than asked. Calls interrupted by a signal are repeated; other
 * errors go through fail and become exceptions. BufferedReader serves streams that mix text lines
 * and large blocks: readLine works in its buffer, and read empties that buffer before going to the
 * descriptor. The list versions of readAt and writeAll share advance, which alters the caller's
 * iovec entries as bytes are transferred, so a list must be built again before it is reused.
 */
#include "frameserver/sinks/fd_io.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <stdexcept>

namespace om::server {

std::string systemReason(int error)
{
    char buf[256];
    // The GNU variant returns its message, which need not be buf.
#if defined(__GLIBC__) && defined(_GNU_SOURCE)
    return strerror_r(error, buf, sizeof buf);
#else
    // The other variant returns a status and puts the message in buf. Either way the text is
    // copied into the returned string before buf goes away.
    return strerror_r(error, buf, sizeof buf) == 0 ? buf : "error " + std::to_string(error);
#endif
}

namespace {

[[noreturn]] void fail(const std::string& what, const std::string& name, int error)
{
    throw std::runtime_error("cannot " + what + " " + name + ": " + systemReason(error));
}

// The system refuses a list of more than IOV_MAX entries, so longer ones go in batches.
constexpr std::size_t iovBatch = IOV_MAX < 1024 ? IOV_MAX : 1024;

// Drops the first `done` bytes of the list starting at index first; returns the new first index.
std::size_t advance(std::vector<iovec>& parts, std::size_t first, std::size_t done)
{
    // With parts of 100, 50 and 200 bytes and 120 done, the first is skipped and the second is
    // left with its last 30 bytes. Using >= also steps over empty parts, even when done is 0, so a
    // list of them cannot stall writeAll.
    while (first < parts.size() && done >= parts[first].iov_len) {
        done -= parts[first].iov_len;
        ++first;
    }
    if (first < parts.size() && done > 0) {
        parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + done;
        parts[first].iov_len -= done;
    }
    return first;
}

} // namespace

// The descriptor is borrowed: nothing here closes it.
BufferedReader::BufferedReader(int fd, std::string name, std::size_t bufferSize)
    : fd_(fd), name_(std::move(name)), buffer_(bufferSize)
{
}

// Adds at least one byte after end_, or returns false at the end of the stream. The caller must
// leave room, either before begin_ or after end_: a read into no space returns 0, which would be
// taken for the end.
bool BufferedReader::fill()
{
    if (eof_) return false;
    // Unread bytes move to the front, so the space of consumed ones can be filled again.
    if (begin_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    for (;;) {
        const ssize_t n = ::read(fd_, buffer_.data() + end_, buffer_.size() - end_);
        if (n > 0) {
            end_ += static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            // Remembered, so that the descriptor is not read again after its end.
            eof_ = true;
            return false;
        }
        if (errno != EINTR) fail("read", name_, errno);
    }
}

bool BufferedReader::readLine(std::string& line, std::size_t maxLength, const std::string& what)
{
    line.clear();
    std::size_t scanned = 0;
    for (;;) {
        const std::uint8_t* start = buffer_.data() + begin_;
        const std::size_t available = end_ - begin_;
        const void* nl = std::memchr(start + scanned, '\n', available - scanned);
        const std::size_t len =
            nl ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(nl) - start) : available;
        // Checked before looking at nl, so a line that is already too long fails without waiting
        // for its end, and the buffer does not keep growing for it. A line of exactly maxLength
        // bytes is accepted.
        if (len > maxLength) {
            line.assign(reinterpret_cast<const char*>(start), maxLength);
            throw std::runtime_error(name_ + ": " + what + " is longer than " + std::to_string(maxLength) +
                                     " bytes");
        }
        if (nl) {
            line.assign(reinterpret_cast<const char*>(start), len);
            // The extra 1 consumes the newline itself.
            begin_ += len + 1;
            return true;
        }
        // These bytes hold no newline, so the next pass searches only what fill adds. The count is
        // relative to begin_ and stays right when fill moves the data.
        scanned = available;
        // Only a full buffer with nothing consumed has to grow; otherwise fill gains its room by
        // moving the data.
        if (end_ == buffer_.size() && begin_ == 0) buffer_.resize(buffer_.size() * 2);
        if (!fill()) {
            if (available == 0) return false;
            line.assign(reinterpret_cast<const char*>(start), available);
            begin_ = end_;
            throw std::runtime_error(name_ + ": the stream is truncated inside " + what);
        }
    }
}

std::size_t BufferedReader::read(std::uint8_t* dst, std::size_t size)
{
    // Bytes that readLine read ahead come first. If they are not enough, the buffer is now empty,
    // so reading past it below keeps the stream in order.
    std::size_t done = std::min(size, end_ - begin_);
    std::memcpy(dst, buffer_.data() + begin_, done);
    begin_ += done;
    // The rest goes straight into dst: a frame is larger than the buffer is useful for.
    while (done < size && !eof_) {
        const ssize_t n = ::read(fd_, dst + done, size - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0) eof_ = true;
        else if (errno != EINTR) fail("read", name_, errno);
    }
    return done;
}

std::size_t readAt(int fd, std::uint8_t* dst, std::size_t size, std::int64_t offset, const std::string& name)
{
    std::size_t done = 0;
    while (done < size) {
        // pread leaves the descriptor's own position alone, so readers at different offsets do not
        // disturb each other.
        const ssize_t n = ::pread(fd, dst + done, size - done, static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
        if (n > 0) done += static_cast<std::size_t>(n);
        else if (n == 0) break;
        else if (errno != EINTR) fail("read", name, errno);
    }
    return done;
}

std::size_t readAt(int fd, std::vector<iovec>& parts, std::int64_t offset, const std::string& name)
{
    std::size_t total = 0, first = 0;
    while (first < parts.size()) {
        const int count = static_cast<int>(std::min(iovBatch, parts.size() - first));
        const ssize_t n = ::preadv(fd, parts.data() + first, count, static_cast<off_t>(offset + static_cast<std::int64_t>(total)));
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("read", name, errno);
        }
        // End of the file: the total returned is then smaller than the list asked for, and the
        // caller has to compare.
        if (n == 0) break;
        total += static_cast<std::size_t>(n);
        first = advance(parts, first, static_cast<std::size_t>(n));
    }
    return total;
}

void writeAll(int fd, const void* data, std::size_t size, const std::string& name)
{
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write to", name, errno);
        }
        // A pipe may take only part of the data; the loop goes on with the rest.
        p += n;
        size -= static_cast<std::size_t>(n);
    }
}

void writeAll(int fd, std::vector<iovec>& parts, const std::string& name)
{
    std::size_t first = 0;
    while (first < parts.size()) {
        const int count = static_cast<int>(std::min(iovBatch, parts.size() - first));
        const ssize_t n = ::writev(fd, parts.data() + first, count);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail("write to", name, errno);
        }
        // A short write can end inside a part, and the next writev then starts at that byte.
        first = advance(parts, first, static_cast<std::size_t>(n));
    }
}

} // namespace om::server

#pragma once
// Large, unbuffered-by-stdio reads and writes on file descriptors. Errors become
// std::runtime_error with the name of the file and the system's reason.

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace om::server {

// The system's message for errno.
std::string systemReason(int error);

// A sequential reader with its own buffer; large reads go straight to the caller's memory.
class BufferedReader {
public:
    BufferedReader(int fd, std::string name, std::size_t bufferSize = 1 << 20);

    // Up to and excluding the next '\n', which is consumed. False at the end of the
    // stream before any byte; throws, naming `what`, when the line is longer than
    // maxLength or the stream ends inside it (line then holds what was read).
    bool readLine(std::string& line, std::size_t maxLength, const std::string& what);
    // Reads up to size bytes; returns how many (fewer only at the end of the stream).
    std::size_t read(std::uint8_t* dst, std::size_t size);
    const std::string& name() const { return name_; }

private:
    bool fill();

    int fd_;
    std::string name_;
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0, end_ = 0;
    bool eof_ = false;
};

// Reads exactly size bytes at offset (fewer only at the end of the file); returns how many.
std::size_t readAt(int fd, std::uint8_t* dst, std::size_t size, std::int64_t offset, const std::string& name);
// preadv over the whole list, in as many calls as it takes.
std::size_t readAt(int fd, std::vector<iovec>& parts, std::int64_t offset, const std::string& name);

// Writes everything or throws.
void writeAll(int fd, const void* data, std::size_t size, const std::string& name);
void writeAll(int fd, std::vector<iovec>& parts, const std::string& name);

} // namespace om::server

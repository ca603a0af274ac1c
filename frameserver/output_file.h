#pragma once
// A file that appears under its name only once it is complete: it is written under a
// temporary name in the same folder and renamed by commit(). Until then a failure,
// an exception or an interrupting signal removes it.

#include <string>

namespace om::host {

class OutputFile {
public:
    // Throws std::runtime_error when the folder cannot take a new file.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // Closes the file and gives it its name; throws when that fails (nothing is left then).
    void commit();

    // SIGINT, SIGTERM and SIGHUP remove the file being written before the program ends.
    static void removeOnSignals();

private:
    void discard();

    std::string path_;
    std::string temporary_;
    int fd_ = -1;
};

} // namespace om::host

#pragma once
// A file that appears under its name only once it is complete: it is written under a
// temporary name in the same folder and renamed by commit(). Until then a failure,
// an exception or a terminating signal removes it. The folder is held open and used
// by its handle, so all of this holds when the folder is renamed meanwhile.
//
// A file replaced keeps its permissions (and its group where allowed). A symbolic
// link is followed: its target is what is written, and the link stays. A file with
// other hard links is replaced under this name only; its other names keep the old
// contents (writing into the shared file would lose it when a render fails). An
// existing pipe, device or socket is written as it is, with no temporary file.

#include <string>

namespace om::server {

class OutputFile {
public:
    // Throws std::runtime_error when the folder cannot take a new file.
    explicit OutputFile(std::string path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    int fd() const { return fd_; }
    const std::string& path() const { return path_; }
    // The other names (hard links) of the file being replaced, which keep the old one.
    int otherLinks() const { return otherLinks_; }
    // Closes the file and gives it its name; throws when that fails (nothing is left then).
    void commit();

    // Every catchable signal that ends the program removes the file being written
    // first; signals ignored when the program started stay ignored. A file-size limit
    // (SIGXFSZ) makes writes fail instead of ending the program.
    static void removeOnSignals();

private:
    void discard();
    int followSymlinks(std::string& where); // 0, or the error number; where: the folder, as shown

    std::string path_;
    std::string name_;      // the final name, in the folder
    std::string temporary_; // in the folder
    int folder_ = -1;
    int fd_ = -1;
    int otherLinks_ = 0;
};

} // namespace om::server

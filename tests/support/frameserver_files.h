#pragma once
// Files for the host program's tests: the build folder, a scratch folder, YUV4MPEG2
// streams made from a sample function, and running a command.

#include <cstdint>
#include <functional>
#include <string>

namespace om::test {

// The build folder (where om_ombrel.so and ombrel are): $OMBREL_BUILD_DIR, or the
// parent of the folder of the running test binary.
std::string buildDirectory();

// A fresh folder, removed with everything in it when the object goes.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

void writeFile(const std::string& path, const std::string& bytes);
std::string readFile(const std::string& path);
bool fileExists(const std::string& path);
// The names in a folder, sorted.
std::string listFolder(const std::string& path);

// A stream with a header of the given fields (after "YUV4MPEG2 ") and `frames`
// frames whose samples are sample(frame, plane, x, y).
std::string makeY4M(const std::string& fields, int width, int height, int frames,
                    const std::function<std::uint8_t(int frame, int plane, int x, int y)>& sample);

struct CommandResult {
    int status = -1; // exit status, or 128 + signal
    std::string out, err;
};
// Runs a shell command line with the given standard input; waits for it.
CommandResult runShell(const std::string& command, const std::string& input = "");

} // namespace om::test

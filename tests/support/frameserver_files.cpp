/*
 * Gives tests temporary folders, whole-file reads and writes, generated YUV4MPEG2 streams and
 * shell commands with captured output. The file helpers take or return bytes in a string, so a
 * stream from makeY4M can go to writeFile or straight into runShell as standard input. runShell
 * forks, exchanges data over three pipes in a poll loop until both outputs reach end of file, and
 * only then collects the exit status.
 */
#include "tests/support/frameserver_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace om::test {

std::string buildDirectory()
{
    if (const char* d = std::getenv("OMBREL_BUILD_DIR"); d && *d) return d;
    char buf[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A binary
    // at /b/tests/run gives /b.
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    return std::filesystem::path(std::string(buf, static_cast<std::size_t>(n))).parent_path().parent_path().string();
}

ScratchDir::ScratchDir()
{
    std::string t = (std::filesystem::temp_directory_path() / "ombrel-test-XXXXXX").string();
    if (!mkdtemp(t.data())) throw std::runtime_error("mkdtemp failed");
    path_ = t;
}

ScratchDir::~ScratchDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool fileExists(const std::string& path)
{
    return std::filesystem::exists(path);
}

std::string listFolder(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
}

std::string makeY4M(const std::string& fields, int width, int height, int frames,
                    const std::function<std::uint8_t(int, int, int, int)>& sample)
{
    std::string s = "YUV4MPEG2 " + fields + "\n";
    for (int n = 0; n < frames; ++n) {
        s += "FRAME\n";
        for (int p = 0; p < 3; ++p) {
            // Halves chroma in both directions: a 4x4 frame gets 16 + 4 + 4 sample bytes after its
            // FRAME line, whatever the fields text declares.
            const int w = p ? width / 2 : width, h = p ? height / 2 : height;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) s += static_cast<char>(sample(n, p, x, y));
        }
    }
    return s;
}

CommandResult runShell(const std::string& command, const std::string& input)
{
    int in[2], out[2], err[2];
    if (pipe(in) || pipe(out) || pipe(err)) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // After dup2 the originals must go: a child still holding in[1] would keep its own
        // standard input from ever reaching end of file.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Unless the parent closes its copies of the write ends, the reads below never see end of
    // file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    // Feed standard input and drain both outputs together, so that no side blocks.
    signal(SIGPIPE, SIG_IGN);
    std::size_t written = 0;
    if (input.empty()) close(in[1]);
    CommandResult r;
    bool outOpen = true, errOpen = true, inOpen = !input.empty();
    while (outOpen || errOpen) {
        pollfd fds[3];
        int count = 0;
        if (outOpen) fds[count++] = {out[0], POLLIN, 0};
        if (errOpen) fds[count++] = {err[0], POLLIN, 0};
        if (inOpen) fds[count++] = {in[1], POLLOUT, 0};
        if (poll(fds, static_cast<nfds_t>(count), -1) < 0) continue;
        for (int i = 0; i < count; ++i) {
            if (!fds[i].revents) continue;
            if (fds[i].fd == in[1]) {
                const ssize_t n = write(in[1], input.data() + written, std::min<std::size_t>(input.size() - written, 65536));
                if (n > 0) written += static_cast<std::size_t>(n);
                // With SIGPIPE ignored, a command that stops reading makes write fail, and the
                // rest of the input is dropped.
                if (n < 0 || written == input.size()) {
                    close(in[1]);
                    inOpen = false;
                }
                continue;
            }
            char buf[65536];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(fds[i].fd);
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            } else {
                (fds[i].fd == out[0] ? r.out : r.err).append(buf, static_cast<std::size_t>(n));
            }
        }
    }
    // Both outputs can end before the input is used up; closing here lets the command see end of
    // input before waitpid blocks.
    if (inOpen) close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Exit code 3 gives 3; death by signal 9 gives 128 + 9 = 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

} // namespace om::test

/*
 * Writes a render's progress to standard error, at a limited rate. update() may be called for
 * every frame because it returns early until enough time has passed since the last line, while
 * finish() skips that check so that the final count is shown.
 */
#include "cli/progress.h"

#include <unistd.h>

#include <cstdio>

namespace om::cli {

// last_ starts equal to start_, so the first line waits a full interval and a very short render
// prints just its final one.
Progress::Progress(int total, bool enabled)
    : total_(total), enabled_(enabled), terminal_(isatty(STDERR_FILENO)), start_(Clock::now()), last_(start_)
{
}

void Progress::update(int done)
{
    if (!enabled_) return;
    const auto now = Clock::now();
    if (now - last_ < (terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(2000))) return;
    last_ = now;
    print(done, false);
}

void Progress::finish(int done)
{
    if (!enabled_) return;
    print(done, true);
}

void Progress::print(int done, bool final)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // The mean rate since construction, not the current one; the test avoids dividing by zero.
    const double fps = seconds > 0 ? done / seconds : 0;
    char line[160];
    int n = total_ > 0 ? std::snprintf(line, sizeof line, "frame %d/%d, %.1f fps", done, total_, fps)
                       : std::snprintf(line, sizeof line, "frame %d, %.1f fps", done, fps);
    // With 40 of 100 frames done at 10 fps this appends "6.0 s left". It needs a known total and a
    // rate above zero to divide by.
    if (total_ > 0 && !final && fps > 0 && n > 0 && n < static_cast<int>(sizeof line))
        std::snprintf(line + n, sizeof line - static_cast<std::size_t>(n), ", %.1f s left", (total_ - done) / fps);
    // The escape sequence clears to the end of the line, so a shorter text leaves no remains of a
    // longer one.
    if (terminal_) std::fprintf(stderr, "\r\033[K%s%s", line, final ? "\n" : "");
    else std::fprintf(stderr, "%s\n", line);
    std::fflush(stderr);
}

} // namespace om::cli

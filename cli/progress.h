#pragma once
// The progress line of a render on standard error: frames done, frames per second
// and time left. On a terminal it is redrawn in place; otherwise a line is printed
// every few seconds.

#include <chrono>

namespace om::cli {

class Progress {
public:
    // total <= 0: unknown (a pipe). enabled false: prints nothing.
    Progress(int total, bool enabled);
    void update(int done);
    // Ends the line on a terminal; prints the final count.
    void finish(int done);

private:
    void print(int done, bool final);

    using Clock = std::chrono::steady_clock;
    int total_;
    bool enabled_;
    bool terminal_;
    Clock::time_point start_, last_;
};

} // namespace om::cli

#pragma once
// Holds back what is written to standard error (file descriptor 2) while in scope,
// so that a plugin's diagnostics, which it writes there itself, can be shown, kept
// or dropped afterwards. Used only on the thread that evaluates scripts, while no
// frames are being rendered.

#include <string>

namespace om::server {

class StandardErrorCapture {
public:
    StandardErrorCapture();
    ~StandardErrorCapture(); // puts standard error back; what was held is dropped
    StandardErrorCapture(const StandardErrorCapture&) = delete;
    StandardErrorCapture& operator=(const StandardErrorCapture&) = delete;

    // Puts standard error back and returns what was written meanwhile.
    std::string release();

private:
    int saved_ = -1;
    int held_ = -1;
};

} // namespace om::server

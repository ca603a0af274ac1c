#include "cli/memory_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace om::cli {

namespace {
constexpr std::int64_t mebibyte = std::int64_t{1} << 20;
}

MemoryEstimate estimateRender(std::int64_t frameBytes, std::int64_t clipFrameBytes, bool readsPipe)
{
    // Per thread: 2 output frames in flight and 1.3 frames of each clip of the graph
    // (its cache and its filter's buffers); measured 3.8, 11.9 and 27.9 frames for
    // graphs of 2, 11 and 21 clips at 1920x1080. Besides: 32 MiB for the program and
    // the plugin (measured 30 MB on a TestPattern at 640x480 or 64x48), and 2 + 1.5
    // frames per clip for what the first graph learns and the frames being written.
    // The pipe's frames are counted at the output's size. Video files' readers are
    // counted apart (VideoReaders::memoryAt).
    MemoryEstimate e;
    const double out = static_cast<double>(frameBytes), clips = static_cast<double>(clipFrameBytes);
    e.perThread = static_cast<std::int64_t>(std::ceil((2 + (readsPipe ? 4 : 0)) * out + 1.3 * clips));
    e.fixed = 32 * mebibyte + static_cast<std::int64_t>(std::ceil((2 + (readsPipe ? 6 : 0)) * out + 1.5 * clips));
    return e;
}

std::optional<std::int64_t> parseSize(const std::string& text)
{
    const std::size_t digits = text.find_first_not_of("0123456789.");
    const std::string number = text.substr(0, digits);
    if (number.empty() || number.find('.') != number.rfind('.') || number == ".") return std::nullopt;
    std::string unit = digits == std::string::npos ? "" : text.substr(digits);
    for (const char* suffix : {"iB", "B"})
        if (unit.size() > 1 && unit.ends_with(suffix)) {
            unit.resize(unit.size() - std::string(suffix).size());
            break;
        }
    double scale = 1;
    if (unit == "K" || unit == "k") scale = 1024.0;
    else if (unit == "M" || unit == "m") scale = 1024.0 * 1024;
    else if (unit == "G" || unit == "g") scale = 1024.0 * 1024 * 1024;
    else if (unit == "T" || unit == "t") scale = 1024.0 * 1024 * 1024 * 1024;
    else if (!unit.empty()) return std::nullopt;
    const double bytes = std::strtod(number.c_str(), nullptr) * scale;
    if (!(bytes >= 1) || bytes > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(bytes);
}

std::string sizeText(std::int64_t bytes)
{
    char text[32];
    const double mib = static_cast<double>(bytes) / static_cast<double>(mebibyte);
    if (mib >= 10240) std::snprintf(text, sizeof text, "%.0f GB", mib / 1024);
    else if (mib >= 1024) std::snprintf(text, sizeof text, "%.1f GB", mib / 1024);
    else std::snprintf(text, sizeof text, "%.0f MB", std::ceil(mib));
    return text;
}

} // namespace om::cli

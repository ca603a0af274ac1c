#pragma once
// How much memory a render needs, roughly, and how many threads fit in a budget.
//
// Nearly all of it is frames: those a graph's caches keep, those its filters work on
// and the finished ones waiting to be written, plus the filters' own buffers of
// about a frame each. So both parts scale with the frame size of each clip the
// script makes (a 16-bit 4:4:4 clip's frames weigh six times an 8-bit 4:2:0 one's); each thread adds a copy of the graph and its frames in
// flight, and a pipe keeps four more recent frames per thread. The coefficients are
// fitted above measured peaks (see docs/host-program.md), so the estimate errs high.

#include <cstdint>
#include <optional>
#include <string>

namespace om::cli {

struct MemoryEstimate {
    std::int64_t fixed = 0;     // the program, and what one graph needs beyond its thread's share
    std::int64_t perThread = 0; // each thread's graph and frames
    std::int64_t total(int threads) const { return fixed + perThread * threads; }
};

// frameBytes: one frame of the output; clipFrameBytes: one frame of each clip one
// evaluation of the script made, added up.
MemoryEstimate estimateRender(std::int64_t frameBytes, std::int64_t clipFrameBytes, bool readsPipe);

// "4G", "500M", "1.5G", "800000K", "2000000000": a size in bytes (K, M, G, T are
// powers of 1024, with or without a following "B" or "iB"); nothing when it is not one.
std::optional<std::int64_t> parseSize(const std::string& text);

// 1536 MiB as "1.5 GB", 190 MiB as "190 MB".
std::string sizeText(std::int64_t bytes);

} // namespace om::cli

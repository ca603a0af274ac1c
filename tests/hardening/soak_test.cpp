// The short soak: the first few hundred frames of tools/soak.om (every filter,
// chained) through the host, with the plugin loaded through its entry point. After a
// warm-up, neither the heap in use nor the frame pool may grow: whatever a frame
// allocates must be given back (tools/soak.sh runs all 10,000 frames).

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "filters/filter_list.h"
#include "frameserver/script/script_syntax.h"
#include "frameserver/script/session.h"
#include "tests/support/debug_capture.h"
#include "tests/support/frameserver_files.h"
#include "tests/support/sanitizers.h"


#if defined(OMBREL_ASAN)
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace om {
namespace {

// Bytes the program has allocated and not freed.
std::size_t heapInUse()
{
#if defined(OMBREL_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#else
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}

std::string sourceDirectory()
{
    const char* d = std::getenv("OMBREL_SOURCE_DIR");
    return d ? d : std::string(OMBREL_SOURCE_DIR_FALLBACK);
}

TEST(Soak, ThreeHundredFramesOfEveryFilterKeepMemoryFlat)
{
    const test::DebugCapture quiet;
    server::Session session;
    session.loadPlugin(test::buildDirectory() + "/om_ombrel.so");
    const server::Script script = server::readScript(sourceDirectory() + "/tools/soak.om");
    const std::string text = test::readFile(sourceDirectory() + "/tools/soak.om");
    for (const char* name : filterNames) {
        EXPECT_NE(text.find(std::string(name) + "("), std::string::npos) << name << " is missing from the soak script";
    }
    const AVSValue value = session.evaluate(script);
    ASSERT_TRUE(value.IsClip());
    const PClip clip = value.AsClip();
    ASSERT_GE(clip->GetVideoInfo().num_frames, 300);

    constexpr int warmUp = 60, frames = 300;
    std::size_t heapAfterWarmUp = 0, poolAfterWarmUp = 0, peakHeap = 0;
    for (int n = 0; n < frames; ++n) {
        const PVideoFrame f = clip->GetFrame(n, &session.env());
        ASSERT_TRUE(f);
        if (n == warmUp) {
            heapAfterWarmUp = heapInUse();
            poolAfterWarmUp = session.env().pool()->bytesHeld();
        }
        if (n > warmUp) peakHeap = std::max(peakHeap, heapInUse());
    }
    // A frame of the result is 1280 x 480 x 1.5 bytes; growing by less than one of them
    // over 240 frames means nothing is kept per frame.
    EXPECT_LE(peakHeap, heapAfterWarmUp + 512 * 1024) << "the heap grew from " << heapAfterWarmUp;
    EXPECT_LE(session.env().pool()->bytesHeld(), poolAfterWarmUp) << "the frame pool grew";
}

} // namespace
} // namespace om

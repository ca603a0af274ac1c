// Caption: the box and its text, cut to the frame, on a copy of the frame.

#include <gtest/gtest.h>

#include "frameserver/clips/caption.h"
#include "frameserver/env/environment.h"
#include "tests/support/clips.h"

namespace om::server {
namespace {

TEST(CaptionTest, DrawsTextOnABoxInTheCornerAndLeavesTheRest)
{
    Environment env;
    struct Case {
        const char* text;
        int scale, width;
        int boxWidth, boxHeight; // two pads, 6 columns a character less the last gap, 8 rows
    };
    const Case cases[] = {
        {"Hi", 1, 64, 15, 12},
        {"Hi", 2, 64, 30, 24},
        {"gap", 1, 64, 21, 12},
        {"\xC3\xA9t\xC3\xA9", 1, 64, 21, 12}, // one cell for each two-byte character
        {"ABCDEFGH", 1, 20, 15, 12},          // only two characters fit across 20 samples
        {"", 1, 64, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const PClip src = test::makeClip(env, c.width, 32, 2, [](int, int p, int, int) { return p == 0 ? 100 : 200; });
        const PVideoFrame before = src->GetFrame(1, &env);
        CaptionClip caption(src, c.text, c.scale);
        const test::PlaneImage y = test::planeOf(caption.GetFrame(1, &env), 0);
        const test::PlaneImage u = test::planeOf(caption.GetFrame(1, &env), 1);
        int ink = 0;
        for (int row = 0; row < y.height; ++row)
            for (int x = 0; x < y.width; ++x) {
                const int v = y.at(x, row);
                if (x < c.boxWidth && row < c.boxHeight) {
                    ASSERT_TRUE(v == 16 || v == 235) << x << "," << row;
                    ink += v == 235;
                } else {
                    ASSERT_EQ(v, 100) << x << "," << row;
                }
            }
        EXPECT_EQ(ink > 0, c.boxWidth > 0);
        for (int row = 0; row < u.height; ++row)
            for (int x = 0; x < u.width; ++x)
                ASSERT_EQ(u.at(x, row), 2 * x < c.boxWidth && 2 * row < c.boxHeight ? 128 : 200) << x << "," << row;
        // The source's frame is not drawn on.
        EXPECT_EQ(test::planeOf(before, 0), test::makePlane(c.width, 32, [](int, int) { return 100; }));
    }
}

} // namespace
} // namespace om::server

// The scales between a clip's samples and an expression's values.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "expression/sample_scale.h"
#include "expression/token.h"

namespace om {
namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// Values around every rounding and limit the conversions have, and the specials.
std::vector<double> awkwardValues()
{
    std::vector<double> v = {nan, -nan, inf, -inf, -0.0, 0.0, 1e300, -1e300, 5e-324, 0.49999999999999994,
                             std::nextafter(0.5, 0.0), 0.5, std::nextafter(254.5, 0.0), 254.5,
                             std::nextafter(255.0, 0.0), 255.0, std::nextafter(255.0, 300.0),
                             std::nextafter(255.5, 0.0), 255.5, 65535.0, 65535.49, 65535.5, 65536.0};
    for (int i = -128; i <= 300 * 8; ++i) v.push_back(i / 8.0);
    return v;
}

TEST(SampleScaleTest, EightBitResultsAreToByteInEitherScale)
{
    for (bool own : {false, true}) {
        const SampleScale scale{8, own};
        for (double v : awkwardValues()) ASSERT_EQ(toByte(v), scale.toSample(v)) << v << (own ? " own" : "");
        for (std::uint32_t s = 0; s < 256; ++s) ASSERT_EQ(double(s), scale.toVariable(s));
    }
}

TEST(SampleScaleTest, DeeperSamplesAndResults)
{
    // x of a sample, and the sample of a result.
    const struct {
        SampleScale scale;
        std::uint32_t sample;
        double x;
    } variables[] = {
        {{16, false}, 257 * 200, 200},  // 8-bit samples times 257 read exactly as the 8-bit ones
        {{16, false}, 65535, 255},
        {{16, false}, 1, 255.0 / 65535},
        {{10, false}, 1023, 255},
        {{10, false}, 512, 512 * 255.0 / 1023},
        {{10, false}, 5000, 255},       // above the depth: the maximum
        {{12, true}, 4000, 4000},
        {{12, true}, 4096, 4095},
    };
    for (const auto& c : variables)
        EXPECT_EQ(c.x, c.scale.toVariable(c.sample)) << c.scale.bits << " " << c.sample;
    const struct {
        SampleScale scale;
        double result;
        int sample;
    } samples[] = {
        {{16, false}, 200, 200 * 257},   // integers exactly times 257
        {{16, false}, 255, 65535},
        {{16, false}, 0.5, 129},         // 128.5 rounds up
        {{16, false}, 300, 65535},
        {{16, false}, -3, 0},
        {{16, false}, nan, 0},
        {{10, false}, 128, 514},         // 513.51...
        {{10, false}, 1, 4},             // 4.01...
        {{14, false}, 100, 6425},        // 6424.7...
        {{12, true}, 4000.5, 4001},
        {{12, true}, 5000, 4095},
        {{12, true}, -inf, 0},
        {{16, true}, 65535.6, 65535},
    };
    for (const auto& c : samples)
        EXPECT_EQ(c.sample, c.scale.toSample(c.result)) << c.scale.bits << (c.scale.own ? " own " : " ") << c.result;
}

} // namespace
} // namespace om

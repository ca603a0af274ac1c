// Each 16-bit kernel beside its 8-bit one on a 1920x1080 plane, one thread: the
// widest implementation of each, the 8-bit run as the row's peer (the target: the
// 16-bit one within twice its time, for twice the bytes).

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "kernels/edge/convolution.h"
#include "kernels/edge/convolution16.h"
#include "kernels/edge/edge.h"
#include "kernels/fill_copy/fill_copy.h"
#include "kernels/lut/lut.h"
#include "kernels/morphology/morphology.h"
#include "kernels/pointwise/binarize.h"
#include "kernels/pointwise/invert.h"
#include "kernels/pointwise/logic.h"
#include "kernels/pointwise/merge.h"
#include "kernels/temporal/motion.h"

namespace om::bench {
namespace {

constexpr PlaneSize fullHd[] = {{"1920x1080", 1920, 1080}};

struct Planes {
    std::uint8_t* dst;
    int dstPitch;
    std::array<const std::uint8_t*, 2> src;
    std::array<int, 2> srcPitch;
};

template <class Table, class Rule>
auto widest(const Table& table, SampleType type, int width, Rule rule)
{
    return kernels::pick(table, type, InstructionSet::Avx2, width, rule);
}

// The threshold of an 8-bit comparison and its 16-bit form (the top of its step).
int levelOf(int t, SampleType type) { return type == SampleType::U8 ? t : (t + 1) * 257 - 1; }
int fullOf(SampleType type) { return sampleMax(type); }

using Body = std::function<void(const Planes&, int width, int height, SampleType type)>;

struct Row {
    std::string name;
    Content content;
    Body body;
    double target = 2.0; // the 16-bit time over the 8-bit one; 0 for rows shown for comparison only
};

std::vector<Row> rows()
{
    static const std::vector<std::uint8_t> lut8 = [] {
        std::vector<std::uint8_t> t(256);
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i / 2);
        return t;
    }();
    static const std::vector<std::uint16_t> lut16 = [] {
        std::vector<std::uint16_t> t(65536);
        for (int i = 0; i < 65536; ++i) t[i] = static_cast<std::uint16_t>(65535 - i / 2);
        return t;
    }();
    static const std::int16_t sobelRecord[10] = {};
    return {
        {"invert", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::invertTable, t, w, &kernels::InvertImplementation::invert)(p.dst, p.dstPitch, w, h, fullOf(t));
         }},
        {"binarize", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::binarizeTable, t, w, &kernels::BinarizeImplementation::above)(p.dst, p.dstPitch, levelOf(128, t),
                                                                                          w, h, fullOf(t));
         }},
        {"logic-and", Content::Mask,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::logicTable, t, w, [](const kernels::LogicImplementation& i) -> const auto& {
                 return i.rules[kernels::LogicAnd];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], w, h);
         }},
        {"logic-max", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::logicTable, t, w, [](const kernels::LogicImplementation& i) -> const auto& {
                 return i.rules[kernels::LogicMax];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], w, h);
         }},
        {"merge", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::mergeTable, t, w, &kernels::MergeImplementation::byEight)(
                 p.dst, p.dstPitch, p.src[0], p.srcPitch[0], p.src[1], p.srcPitch[1], w, h, fullOf(t));
         }},
        {"expand-square", Content::Mask,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::extremumTable, t, w, [](const kernels::ExtremumImplementation& i) -> const auto& {
                 return i.expand[static_cast<int>(Neighbourhood::Square)];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], sampleMax(t), w, h);
         }},
        {"inpand-square", Content::Mask,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::extremumTable, t, w, [](const kernels::ExtremumImplementation& i) -> const auto& {
                 return i.inpand[static_cast<int>(Neighbourhood::Square)];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], sampleMax(t), w, h);
         }},
        {"expand-both", Content::Mask,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::extremumTable, t, w, [](const kernels::ExtremumImplementation& i) -> const auto& {
                 return i.expand[static_cast<int>(Neighbourhood::Both)];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], sampleMax(t), w, h);
         }},
        {"inflate", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::averageTable, t, w, &kernels::AverageImplementation::inflate)(p.dst, p.dstPitch, p.src[0],
                                                                                          p.srcPitch[0], sampleMax(t), w, h);
         }},
        {"edge-sobel", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::edgeTable, t, w, [](const kernels::EdgeImplementation& i) -> const auto& {
                 return i.pairedRule[kernels::EdgeSobel];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], sobelRecord, levelOf(10, t), levelOf(10, t), w, h, fullOf(t));
         }},
        {"edge-laplace", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::edgeTable, t, w, [](const kernels::EdgeImplementation& i) -> const auto& {
                 return i.pairedRule[kernels::EdgeLaplace];
             })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], sobelRecord, levelOf(10, t), levelOf(10, t), w, h, fullOf(t));
         }},
        {"convolution-int", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             static const std::int32_t binomial[3] = {1, 2, 1};
             if (t == SampleType::U8)
                 convolutionIntWith(*kernels::implementationFor(kernels::convolution::rowsTable, t, InstructionSet::Avx2),
                                    p.dst, p.dstPitch, p.src[0], p.srcPitch[0], binomial, binomial, 3, 3, w, h);
             else
                 widest(kernels::convolution16Table, t, w, &kernels::Convolution16Implementation::integer)(
                     p.dst, p.dstPitch, p.src[0], p.srcPitch[0], binomial, binomial, 3, 3, w, h, fullOf(t));
         }},
        {"convolution-float", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             // Not dyadic: the 8-bit kernels sum in floating point too.
             static const float taps[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
             static const FloatConvolutionPlan plan = floatConvolutionPlan(taps, taps, 5, 5);
             if (t == SampleType::U8)
                 convolutionFloatWith(*kernels::implementationFor(kernels::convolution::rowsTable, t, InstructionSet::Avx2),
                                      p.dst, p.dstPitch, p.src[0], p.srcPitch[0], taps, taps, 5, 5, w, h, plan);
             else
                 widest(kernels::convolution16Table, t, w, &kernels::Convolution16Implementation::floating)(
                     p.dst, p.dstPitch, p.src[0], p.srcPitch[0], taps, taps, 5, 5, w, h, fullOf(t));
         }},
        {"motion", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             // A threshold no frame reaches: the mask is made every time.
             widest(kernels::motionTable, t, w, &kernels::MotionImplementation::pairedRule)(
                 p.dst, p.dstPitch, p.src[0], p.srcPitch[0], levelOf(10, t), levelOf(10, t), sampleMax(t), Measure, 0, w, h,
                 fullOf(t));
         }},
        {"lut", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             const auto* table = t == SampleType::U8 ? lut8.data() : reinterpret_cast<const std::uint8_t*>(lut16.data());
             widest(kernels::lutTable, t, w, &kernels::LutImplementation::lut)(p.dst, p.dstPitch, w, h, table);
         }},
        {"fill", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::fillCopyTable, t, w, &kernels::FillCopyImplementation::fill)(p.dst, p.dstPitch, w, h, 128);
         }},
        {"copy", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::fillCopyTable, t, w, &kernels::FillCopyImplementation::copy)(p.dst, p.dstPitch, p.src[0],
                                                                                         p.srcPitch[0], w, h);
         }},
    };
}

// The 16-bit convolution rows above under lower caps, so that one run shows what the
// vector rows gain over the plain kernel; the 8-bit peer is its AVX2 rows throughout.
std::vector<Row> convolutionUnderCaps()
{
    std::vector<Row> out;
    // A dyadic list: the 8-bit kernels sum it in 16-bit integers, the 16-bit ones in
    // float lanes (every sum exact in single precision).
    out.push_back({"convolution-float-binomial", Content::Smooth, [](const Planes& p, int w, int h, SampleType t) {
                       static const float taps[5] = {0.0625f, 0.25f, 0.375f, 0.25f, 0.0625f};
                       static const FloatConvolutionPlan plan = floatConvolutionPlan(taps, taps, 5, 5);
                       if (t == SampleType::U8)
                           convolutionFloatWith(*kernels::implementationFor(kernels::convolution::rowsTable, t,
                                                                            InstructionSet::Avx2),
                                                p.dst, p.dstPitch, p.src[0], p.srcPitch[0], taps, taps, 5, 5, w, h,
                                                plan);
                       else
                           widest(kernels::convolution16Table, t, w, &kernels::Convolution16Implementation::floating)(
                               p.dst, p.dstPitch, p.src[0], p.srcPitch[0], taps, taps, 5, 5, w, h, fullOf(t));
                   }});
    for (const auto& [suffix, cap] : {std::pair{"-sse2", InstructionSet::Sse2}, std::pair{"-plain", InstructionSet::Plain}}) {
        const InstructionSet set = cap;
        out.push_back({std::string("convolution-int") + suffix, Content::Smooth,
                       [set](const Planes& p, int w, int h, SampleType t) {
                           static const std::int32_t binomial[3] = {1, 2, 1};
                           if (t == SampleType::U8)
                               convolutionIntWith(*kernels::implementationFor(kernels::convolution::rowsTable, t,
                                                                              InstructionSet::Avx2),
                                                  p.dst, p.dstPitch, p.src[0], p.srcPitch[0], binomial, binomial, 3, 3,
                                                  w, h);
                           else
                               kernels::implementationFor(kernels::convolution16Table, t, set)
                                   ->integer.kernel(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], binomial, binomial, 3,
                                                    3, w, h, fullOf(t));
                       },
                       0});
        out.push_back({std::string("convolution-float") + suffix, Content::Smooth,
                       [set](const Planes& p, int w, int h, SampleType t) {
                           static const float taps[5] = {0.1f, 0.2f, 0.4f, 0.2f, 0.1f};
                           static const FloatConvolutionPlan plan = floatConvolutionPlan(taps, taps, 5, 5);
                           if (t == SampleType::U8)
                               convolutionFloatWith(*kernels::implementationFor(kernels::convolution::rowsTable, t,
                                                                                InstructionSet::Avx2),
                                                    p.dst, p.dstPitch, p.src[0], p.srcPitch[0], taps, taps, 5, 5, w, h,
                                                    plan);
                           else
                               kernels::implementationFor(kernels::convolution16Table, t, set)
                                   ->floating.kernel(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], taps, taps, 5, 5, w,
                                                     h, fullOf(t));
                       },
                       0});
    }
    return out;
}

const bool registered = [] {
    std::vector<Row> all = rows();
    for (Row& row : convolutionUnderCaps()) all.push_back(std::move(row));
    for (const Row& row : all) {
        for (SampleType type : {SampleType::U8, SampleType::U16}) {
            const std::string name = "depth/" + row.name + (type == SampleType::U8 ? "/u8" : "/u16");
            registerAtSizes(name, fullHd, [row, type](benchmark::State& state, PlaneSize size) {
                // 16-bit planes as bytes: twice the width. Random bytes are random
                // 16-bit samples; the other contents keep their shapes.
                const int bytes = size.width * sampleBytes(type);
                PlaneBuffer dst(bytes, size.height, row.content, 1);
                const PlaneBuffer a(bytes, size.height, row.content, 2), b(bytes, size.height, Content::Smooth, 3);
                const Planes planes{dst.data(), dst.pitch(), {a.data(), b.data()}, {a.pitch(), b.pitch()}};
                for (auto _ : state) {
                    row.body(planes, size.width, size.height, type);
                    benchmark::ClobberMemory();
                }
                setSampleRate(state, size.samples());
            });
        }
        compare({"16-bit " + row.name + " (peer: 8-bit)", "depth/" + row.name + "/u16", "depth/" + row.name + "/u8",
                 "copy/plane", row.target});
    }
    return true;
}();

} // namespace
} // namespace om::bench

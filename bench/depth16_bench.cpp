// Each 16-bit kernel beside its 8-bit one, one thread, the widest implementation of
// each, the 8-bit run as the row's peer (the target: the 16-bit one within twice its
// time, for twice the bytes). Two views: one plane ("depth/", 1920x1080 and 360x288),
// and a whole 1920x1080 4:2:0 frame, the kernel run over its luma and both chroma
// planes as a filter runs it ("depth-frame/").

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "bench/bench_support.h"
#include "kernels/edge/convolution.h"
#include "kernels/edge/convolution16.h"
#include "kernels/edge/edge.h"
#include "kernels/edge/hysteresis.h"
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

// The large plane, and a small one whose planes stay in the second-level cache: its
// ratio is the arithmetic's alone, the large plane's adds the memory traffic.
constexpr PlaneSize planeSizesShown[] = {{"1920x1080", 1920, 1080}, {"360x288", 360, 288}};
// An array of one, because registerAtSizes is handed a list of sizes. The chroma planes need no
// entry here: the frame benchmark derives them by halving this size.
constexpr PlaneSize fullHdFrame[] = {frameSizes[0]};

// What a row's body gets for one run: borrowed pointers into a PlaneSet, valid while that set
// lives. Width and height travel beside it, counted in samples at both depths, although the
// pointers are to bytes.
struct Planes {
    // Input as well as output for the kernels that run in place: invert, binarize and lut are
    // given no other plane.
    std::uint8_t* dst;
    int dstPitch;
    // The second source is read by merge and hysteresis alone; the other bodies leave it
    // untouched.
    std::array<const std::uint8_t*, 2> src;
    std::array<int, 2> srcPitch;
    std::uint8_t* scratch; // width x height bytes (hysteresis's map)
};

// The rule says which kernel of the chosen table entry to run: a member pointer where the entry
// holds it directly, a callable where the entry holds an array to be indexed. Those callables
// return const auto& so that they refer to the table's own element instead of copying it.
template <class Table, class Rule>
auto widest(const Table& table, SampleType type, int width, Rule rule)
{
    // The choice is made anew on every call, so it falls inside the timed loop. It is a fixed cost
    // per plane, which weighs more on 360x288 than on 1920x1080.
    return kernels::pick(table, type, InstructionSet::Avx2, width, rule);
}

// The threshold of an 8-bit comparison and its 16-bit form (the top of its step).
int levelOf(int t, SampleType type) { return type == SampleType::U8 ? t : (t + 1) * 257 - 1; }
int fullOf(SampleType type) { return sampleMax(type); }

using Body = std::function<void(const Planes&, int width, int height, SampleType type)>;

// One benchmark, with a single body for both depths: the body receives the sample type and scales
// its levels, or branches, on that. It is an aggregate filled by position, so a row that sets the
// last field must also spell out the target before it, as hysteresis does with 2.0.
struct Row {
    std::string name;
    // Fills the destination as well as the first source, so it is also the starting picture of the
    // in-place kernels.
    Content content;
    Body body;
    double target = 2.0; // the 16-bit time over the 8-bit one; 0 for rows shown for comparison only
    Content second = Content::Smooth; // the second source's
};

// Here the rule is a pointer to a member array with one kernel per neighbourhood shape, so one
// helper serves both expand and inpand. The entry is dereferenced through the pointer first and
// then indexed by the shape.
template <class Rule>
Body extremum(Neighbourhood shape, Rule rule)
{
    // Captured by value: the body is stored in a Row and runs long after this function has
    // returned.
    return [shape, rule](const Planes& p, int w, int h, SampleType t) {
        widest(kernels::extremumTable, t, w, [&](const kernels::ExtremumImplementation& i) -> const auto& {
            return (i.*rule)[static_cast<int>(shape)];
        })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], sampleMax(t), w, h);
    };
}

// An edge operator with the optimised (paired) or the plain threshold rule.
Body edge(kernels::EdgeOperator op, bool paired)
{
    // A vertical gradient over 4: the custom kernels' power-of-two normaliser.
    static const std::int16_t matrix[10] = {1, 2, 1, 0, 0, 0, -1, -2, -1, 4};
    // The matrix is static, so the body can use it without a capture after edge has returned. Both
    // thresholds get the same level: 10 for 8-bit samples and 11 * 257 - 1 = 2826 for 16-bit ones.
    // An 8-bit 10 widened by 257 is 2570 and an 11 is 2827, so they fall on either side of the
    // level, as they do at 8 bits.
    return [op, paired](const Planes& p, int w, int h, SampleType t) {
        widest(kernels::edgeTable, t, w, [&](const kernels::EdgeImplementation& i) -> const auto& {
            return paired ? i.pairedRule[op] : i.plainRule[op];
        })(p.dst, p.dstPitch, p.src[0], p.srcPitch[0], matrix, levelOf(10, t), levelOf(10, t), w, h, fullOf(t));
    };
}

// The bodies run after this function has returned, so whatever they refer to must outlive it; that
// is why the tables below are static. Each name becomes part of the benchmark's registered name
// and of the comparison that looks it up, so names have to stay unique across this list and
// convolutionUnderCaps.
std::vector<Row> rows()
{
    // Permutations: the kernel runs in place, and a table that maps many samples to few
    // would leave the later iterations looking up a handful of entries. The scrambling
    // ones keep random samples random (every lookup anywhere in the table); the
    // complement keeps a picture a picture (neighbours look up neighbouring entries).
    static const auto scrambling8 = [] {
        std::vector<std::uint8_t> t(256);
        // The multiplier is odd, so modulo 256 no two indices share a value: 0 gives 13, 1 gives
        // 180, 2 gives 347 - 256 = 91. An even multiplier would repeat values and break the
        // permutation.
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(i * 167 + 13);
        return t;
    }();
    static const auto scrambling16 = [] {
        std::vector<std::uint16_t> t(65536);
        for (int i = 0; i < 65536; ++i) t[i] = static_cast<std::uint16_t>(i * 40503 + 12345);
        return t;
    }();
    static const auto complement8 = [] {
        std::vector<std::uint8_t> t(256);
        // Its own inverse: since the kernel runs in place, iterations alternate between the
        // picture and its negative and never drift away from it.
        for (int i = 0; i < 256; ++i) t[i] = static_cast<std::uint8_t>(255 - i);
        return t;
    }();
    static const auto complement16 = [] {
        std::vector<std::uint16_t> t(65536);
        // Agrees with the 8-bit table on widened samples: 10 maps to 245 there, and here 10 * 257
        // = 2570 maps to 62965 = 245 * 257.
        for (int i = 0; i < 65536; ++i) t[i] = static_cast<std::uint16_t>(65535 - i);
        return t;
    }();
    // The body keeps references to the vectors passed in, not copies, so they must have static
    // lifetime; a temporary table would dangle by the time the benchmark runs.
    const auto lut = [](const std::vector<std::uint8_t>& t8, const std::vector<std::uint16_t>& t16) -> Body {
        return [&t8, &t16](const Planes& p, int w, int h, SampleType t) {
            // Both depths share one kernel signature that takes the table as bytes, so the 65536
            // 16-bit entries are handed over as a byte pointer, 131072 bytes in all.
            const auto* table = t == SampleType::U8 ? t8.data() : reinterpret_cast<const std::uint8_t*>(t16.data());
            widest(kernels::lutTable, t, w, &kernels::LutImplementation::lut)(p.dst, p.dstPitch, w, h, table);
        };
    };
    return {
        {"invert", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::invertTable, t, w, &kernels::InvertImplementation::invert)(p.dst, p.dstPitch, w, h, fullOf(t));
         }},
        {"binarize", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             // The level is 128 at 8 bits and 129 * 257 - 1 = 33152 at 16 bits, one below 33153,
             // which is an 8-bit 129 widened by 257.
             widest(kernels::binarizeTable, t, w, &kernels::BinarizeImplementation::above)(p.dst, p.dstPitch, levelOf(128, t),
                                                                                          w, h, fullOf(t));
         }},
        {"logic-and", Content::Mask,
         [](const Planes& p, int w, int h, SampleType t) {
             // Only one source is passed: the destination is the other operand and is overwritten
             // with the result, so later iterations combine the source with an earlier result.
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
        {"expand-square", Content::Mask, extremum(Neighbourhood::Square, &kernels::ExtremumImplementation::expand)},
        {"inpand-square", Content::Mask, extremum(Neighbourhood::Square, &kernels::ExtremumImplementation::inpand)},
        {"expand-horizontal", Content::Mask,
         extremum(Neighbourhood::Horizontal, &kernels::ExtremumImplementation::expand)},
        {"expand-vertical", Content::Mask, extremum(Neighbourhood::Vertical, &kernels::ExtremumImplementation::expand)},
        {"expand-both", Content::Mask, extremum(Neighbourhood::Both, &kernels::ExtremumImplementation::expand)},
        {"inpand-both", Content::Mask, extremum(Neighbourhood::Both, &kernels::ExtremumImplementation::inpand)},
        {"inflate", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::averageTable, t, w, &kernels::AverageImplementation::inflate)(p.dst, p.dstPitch, p.src[0],
                                                                                          p.srcPitch[0], sampleMax(t), w, h);
         }},
        {"deflate", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::averageTable, t, w, &kernels::AverageImplementation::deflate)(p.dst, p.dstPitch, p.src[0],
                                                                                          p.srcPitch[0], sampleMax(t), w, h);
         }},
        {"edge-sobel", Content::Smooth, edge(kernels::EdgeSobel, true)},
        {"edge-roberts", Content::Smooth, edge(kernels::EdgeRoberts, true)},
        {"edge-laplace", Content::Smooth, edge(kernels::EdgeLaplace, true)},
        {"edge-custom", Content::Smooth, edge(kernels::EdgeCustom, true)},
        {"edge-sobel-plain-rule", Content::Smooth, edge(kernels::EdgeSobel, false)},
        {"edge-custom-plain-rule", Content::Smooth, edge(kernels::EdgeCustom, false)},
        {"hysteresis", Content::Mask,
         [](const Planes& p, int w, int h, SampleType t) {
             // The one body that uses the scratch map. The map is not cleared between iterations,
             // so the kernel starts each run with whatever the previous one left there.
             widest(kernels::hysteresisTable, t, w, &kernels::HysteresisImplementation::hysteresis)(
                 p.dst, p.dstPitch, p.src[0], p.srcPitch[0], p.src[1], p.srcPitch[1], p.scratch, w, h, fullOf(t));
         },
         2.0, Content::Mask},
        {"convolution-int", Content::Smooth,
         [](const Planes& p, int w, int h, SampleType t) {
             static const std::int32_t binomial[3] = {1, 2, 1};
             // The depths are built differently: at 8 bits a driver function is given a set of row
             // kernels, at 16 bits the table entry holds a kernel for the whole plane. The pointer
             // from implementationFor is dereferenced unchecked, so the rows table must have an
             // entry for this type under the AVX2 cap.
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
             // Static, so the plan is built on the first call and reused; rebuilding it per call
             // would add its cost to every iteration. Only the 8-bit branch takes it.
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
        {"lut", Content::Random, lut(scrambling8, scrambling16)},
        {"lut-picture", Content::Smooth, lut(complement8, complement16)},
        {"fill", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             // The same 128 is passed at both depths, without the scaling that levelOf gives the
             // thresholds.
             widest(kernels::fillCopyTable, t, w, &kernels::FillCopyImplementation::fill)(p.dst, p.dstPitch, w, h, 128);
         }},
        {"copy", Content::Random,
         [](const Planes& p, int w, int h, SampleType t) {
             widest(kernels::fillCopyTable, t, w, &kernels::FillCopyImplementation::copy)(p.dst, p.dstPitch, p.src[0],
                                                                                         p.srcPitch[0], w, h);
         }},
    };
}

// The kernel's sources and destination at one size, and the body run over them.
struct PlaneSet {
    // For 1920x1080 at 16 bits each plane buffer is 3840 bytes wide, while the width member stays
    // 1920 because the kernels count samples. The scratch map is one byte per sample at either
    // depth, 2073600 here. The row is only read during construction; no reference to it is kept.
    PlaneSet(const Row& row, PlaneSize size, SampleType type)
        // 16-bit planes as bytes: twice the width. Random bytes are random 16-bit
        // samples; the other contents keep their shapes.
        : dst(size.width * sampleBytes(type), size.height, row.content, 1),
          a(size.width * sampleBytes(type), size.height, row.content, 2),
          b(size.width * sampleBytes(type), size.height, row.second, 3),
          scratch(static_cast<std::size_t>(size.width) * size.height), width(size.width), height(size.height)
    {
    }
    // Must be given the type the set was built with: a set built for 8-bit samples has rows half
    // as long as a 16-bit kernel would write. The destination is not refilled between runs.
    void run(const Row& row, SampleType type)
    {
        const Planes planes{dst.data(), dst.pitch(), {a.data(), b.data()}, {a.pitch(), b.pitch()}, scratch.data()};
        row.body(planes, width, height, type);
    }
    PlaneBuffer dst, a, b;
    std::vector<std::uint8_t> scratch;
    int width, height;
};

// These suffixes are spelled out again in the compare calls below, so a change here must be made
// there too.
std::string typeName(SampleType type) { return type == SampleType::U8 ? "/u8" : "/u16"; }

// The 16-bit convolution rows above under lower caps, so that one run shows what the
// vector rows gain over the plain kernel; the 8-bit peer is its AVX2 rows throughout.
std::vector<Row> convolutionUnderCaps()
{
    std::vector<Row> out;
    // A dyadic list: the 8-bit kernels sum it in 16-bit integers, the 16-bit ones in
    // float lanes (every sum exact in single precision).
    out.push_back({"convolution-float-binomial", Content::Smooth, [](const Planes& p, int w, int h, SampleType t) {
                       // Sixteenths: 1, 4, 6, 4, 1, which sum to 1 and are exact in binary. Over
                       // both directions the sums count in units of 1/256, so the largest is 65535
                       // * 256 = 16776960 units, just under the 2^24 = 16777216 up to which single
                       // precision holds every integer.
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
    // The pairs must have one common type for the braced list to work; both literals decay to
    // const char*, so their different lengths do not matter.
    for (const auto& [suffix, cap] : {std::pair{"-sse2", InstructionSet::Sse2}, std::pair{"-plain", InstructionSet::Plain}}) {
        // A plain copy for the lambdas to capture: before C++20 a lambda may not capture a
        // structured binding.
        const InstructionSet set = cap;
        out.push_back({std::string("convolution-int") + suffix, Content::Smooth,
                       [set](const Planes& p, int w, int h, SampleType t) {
                           static const std::int32_t binomial[3] = {1, 2, 1};
                           // The 8-bit branch ignores the cap, so the -sse2 and -plain rows share
                           // the same peer work and their ratios can be set side by side. The
                           // 16-bit branch asks for the entry under its own cap directly,
                           // bypassing widest, which would always allow AVX2.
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
                           // Both caps create closures of the same type, so they share these
                           // statics; that works because neither the taps nor the plan depends on
                           // the cap.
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

// The variable exists for its initialiser, which registers everything during static
// initialisation, before main can start the benchmarks.
const bool registered = [] {
    std::vector<Row> all = rows();
    // The temporary list lives until the loop ends, and the non-const reference lets its rows be
    // moved out instead of copied.
    for (Row& row : convolutionUnderCaps()) all.push_back(std::move(row));
    // The benchmark lambdas below capture the row by value, since this list is destroyed when the
    // initialiser returns and the benchmarks run later.
    for (const Row& row : all) {
        for (SampleType type : {SampleType::U8, SampleType::U16}) {
            registerAtSizes("depth/" + row.name + typeName(type), planeSizesShown,
                            [row, type](benchmark::State& state, PlaneSize size) {
                                // Built before the loop, so allocating and filling the planes is
                                // not timed.
                                PlaneSet plane(row, size, type);
                                for (auto _ : state) {
                                    plane.run(row, type);
                                    // Makes the compiler treat the written plane as observed, so
                                    // the stores cannot be optimised away as unused.
                                    benchmark::ClobberMemory();
                                }
                                // The rate counts samples, not bytes, so the two depths read on
                                // one scale even though the 16-bit run moves twice the bytes.
                                setSampleRate(state, size.samples());
                            });
            // Luma, then the two chroma planes of 4:2:0, each with planes of its own.
            registerAtSizes("depth-frame/" + row.name + typeName(type), fullHdFrame,
                            [row, type](benchmark::State& state, PlaneSize size) {
                                // 960x540 for the 1920x1080 frame.
                                const PlaneSize chroma{"", size.width / 2, size.height / 2};
                                // Twelve plane-sized buffers are live at once, so the three planes
                                // compete for the cache as they would in a frame. Each run picks
                                // its kernel again, with that plane's own width.
                                PlaneSet y(row, size, type), u(row, chroma, type), v(row, chroma, type);
                                for (auto _ : state) {
                                    y.run(row, type);
                                    u.run(row, type);
                                    v.run(row, type);
                                    benchmark::ClobberMemory();
                                }
                                // One iteration covers 2073600 luma and 2 * 518400 chroma samples,
                                // 3110400 in all.
                                setSampleRate(state, frameSamples(size));
                            });
        }
        // Benchmarks are matched by name, so these strings must repeat the registered ones
        // exactly. With the usual target of 2.0, an 8-bit time of 100 allows the 16-bit one 200.
        // The copy baseline named here is a separate benchmark from this list's own copy row,
        // which is registered as depth/copy/u8 and depth/copy/u16.
        compare({"16-bit " + row.name + " (peer: 8-bit)", "depth/" + row.name + "/u16", "depth/" + row.name + "/u8",
                 "copy/plane", row.target});
        compare({"16-bit " + row.name + ", frame (peer: 8-bit)", "depth-frame/" + row.name + "/u16",
                 "depth-frame/" + row.name + "/u8", "copy/frame", row.target});
    }
    return true;
}();

} // namespace
} // namespace om::bench

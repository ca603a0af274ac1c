// Every filter at every format, through ombrel: a deep clip whose samples are 8-bit
// samples scaled to its depth gives the 8-bit result scaled the same way (exactly, or
// within one 8-bit step where the filter averages); the 8-bit formats agree with
// 4:2:0 on luma; and the two plugin interfaces give the same 8-bit 4:2:0 bytes.
// One script per format renders every case of the table stacked in one clip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <stdexcept>
#include <sstream>

#include "tests/formats/table.h"
#include "tests/support/frameserver_files.h"

namespace om::test {
namespace {

// One frame's planes, each row by row.
using Frame = std::vector<std::vector<int>>;

struct Rendered {
    std::string error; // why the render or the reading failed, or empty
    std::string bytes;
    std::vector<Frame> frames;
};

// Splits raw output (every frame's planes one after the other, 16-bit samples
// little-endian) of `clips` clips stacked top to bottom into frames.
void readFrames(const Format& f, int clips, Rendered& r)
{
    const int stackedHeight = caseHeight * clips;
    std::size_t frameBytes = 0;
    for (int p = 0; p < f.planes; ++p)
        frameBytes += static_cast<std::size_t>(f.planeWidth(p, caseWidth)) * f.planeHeight(p, stackedHeight) * f.bytesPerSample();
    if (r.bytes.size() != frameBytes * frameCount) {
        r.error = "the output has " + std::to_string(r.bytes.size()) + " bytes, not " + std::to_string(frameCount) + " frames of " +
                  std::to_string(frameBytes);
        return;
    }
    const auto* at = reinterpret_cast<const std::uint8_t*>(r.bytes.data());
    for (int n = 0; n < frameCount; ++n) {
        Frame frame;
        for (int p = 0; p < f.planes; ++p) {
            std::vector<int> plane(static_cast<std::size_t>(f.planeWidth(p, caseWidth)) * f.planeHeight(p, stackedHeight));
            for (int& sample : plane) {
                sample = f.bytesPerSample() == 1 ? at[0] : at[0] | at[1] << 8;
                at += f.bytesPerSample();
            }
            frame.push_back(std::move(plane));
        }
        r.frames.push_back(std::move(frame));
    }
}

const Format& eightBitOf(const Format& f)
{
    for (const Format& g : formats())
        if (g.family == f.family && g.bits == 8) return g;
    throw std::logic_error("no 8-bit " + f.name);
}

// Source k of 8-bit sources stacked in `sources`, scaled to f's depth, as YUV4MPEG2.
std::string deepSource(const Format& f, const Rendered& sources, int k)
{
    std::ostringstream y4m;
    y4m << "YUV4MPEG2 W" << caseWidth << " H" << caseHeight << " F25:1 Ip A0:0 C" << f.family << "p" << f.bits << "\n";
    for (const Frame& frame : sources.frames) {
        y4m << "FRAME\n";
        for (int p = 0; p < f.planes; ++p) {
            const std::size_t count = static_cast<std::size_t>(f.planeWidth(p, caseWidth)) * f.planeHeight(p, caseHeight);
            for (std::size_t i = k * count; i < (k + 1) * count; ++i) {
                const int v = scaledValue(frame[p][i], f.bits);
                y4m.put(static_cast<char>(v & 255)).put(static_cast<char>(v >> 8));
            }
        }
    }
    return y4m.str();
}

struct FormatTable : ::testing::Test {
    static inline ScratchDir* dir = nullptr;
    static inline std::map<std::string, Rendered> outputs; // by format name
    static inline Rendered interface25;                   // 8-bit 4:2:0 through the 2.5 interface

    // Renders each script (name, format, interface), four at a time, one thread each;
    // the raw output of `clips` stacked clips.
    struct Job {
        std::string name;
        const Format* format;
        const char* interface;
        int clips;
    };
    static std::vector<Rendered> render(const std::vector<Job>& jobs)
    {
        std::ostringstream lines;
        for (const Job& j : jobs)
            lines << "'" << buildDirectory() << "/ombrel' render " << j.name << ".om -o " << j.name << ".yuv --threads 1 --plugin-interface "
                  << j.interface << " 2>" << j.name << ".err || echo $? >" << j.name << ".status\n";
        writeFile(dir->file("jobs"), lines.str());
        std::ostringstream command;
        command << "cd '" << dir->path() << "' && xargs -r -P 4 -d '\\n' -n 1 sh -c < jobs";
        const CommandResult r = runShell(command.str());
        if (r.status != 0) throw std::runtime_error("the renders did not run: " + r.err);
        std::vector<Rendered> out;
        for (const Job& j : jobs) {
            Rendered one;
            if (fileExists(dir->file(j.name + ".status"))) {
                one.error = "ombrel failed: " + readFile(dir->file(j.name + ".err")).substr(0, 600);
            } else {
                one.bytes = readFile(dir->file(j.name + ".yuv"));
                readFrames(*j.format, j.clips, one);
            }
            out.push_back(std::move(one));
        }
        return out;
    }

    static void SetUpTestSuite()
    {
        dir = new ScratchDir;
        const int caseCount = static_cast<int>(cases().size());
        const int sourceCount = static_cast<int>(std::size(sourceNames));
        std::vector<std::string> names;
        for (std::size_t i = 0; i < formats().size(); ++i) names.push_back(std::string("f").append(std::to_string(i)));

        // The 8-bit sources of each layout whose deep sources are written here.
        std::vector<Job> sourceJobs;
        for (const Format& f : formats())
            if (sourcesFromFiles(f) && std::none_of(sourceJobs.begin(), sourceJobs.end(), [&](const Job& j) { return j.format->family == f.family; })) {
                const Format& eight = eightBitOf(f);
                sourceJobs.push_back({std::string("sources-").append(f.family), &eight, "c", sourceCount});
                writeFile(dir->file(sourceJobs.back().name + ".om"), sourcesScript(eight) + "StackVertical(a, b, m, s, w)\n");
            }
        const std::vector<Rendered> sources = render(sourceJobs);
        for (std::size_t i = 0; i < formats().size(); ++i) {
            const Format& f = formats()[i];
            if (!sourcesFromFiles(f)) continue;
            for (std::size_t j = 0; j < sourceJobs.size(); ++j)
                if (sourceJobs[j].format->family == f.family && sources[j].error.empty())
                    for (int k = 0; k < sourceCount; ++k) writeFile(dir->file(names[i] + "-" + sourceNames[k] + ".y4m"), deepSource(f, sources[j], k));
        }

        std::vector<Job> jobs;
        for (std::size_t i = 0; i < formats().size(); ++i) {
            writeFile(dir->file(names[i] + ".om"), scriptFor(formats()[i], names[i] + "-"));
            jobs.push_back({names[i], &formats()[i], "c", caseCount});
        }
        writeFile(dir->file("i25.om"), scriptFor(formats()[0], ""));
        jobs.push_back({"i25", &formats()[0], "2.5", caseCount});
        std::vector<Rendered> rendered = render(jobs);
        for (std::size_t i = 0; i < formats().size(); ++i) {
            // A deep format whose sources could not be made says why, not that a file is missing.
            for (std::size_t j = 0; j < sourceJobs.size(); ++j)
                if (sourcesFromFiles(formats()[i]) && sourceJobs[j].format->family == formats()[i].family && !sources[j].error.empty())
                    rendered[i].error = "its 8-bit sources: " + sources[j].error;
            outputs[formats()[i].name] = std::move(rendered[i]);
        }
        interface25 = std::move(rendered.back());
    }
    static void TearDownTestSuite()
    {
        delete dir;
        dir = nullptr;
        outputs.clear();
    }

    // The output of a format, or a failure that says why there is none.
    static const Rendered* output(const Format& f)
    {
        const Rendered& r = outputs.at(f.name);
        if (!r.error.empty()) {
            ADD_FAILURE() << f.name << ": " << r.error;
            return nullptr;
        }
        return &r;
    }
};


// What disagrees in one case of one format: a count and the first sample.
struct Misses {
    int count = 0;
    int worst = 0;
    std::string first;

    void add(int diff, const std::string& where)
    {
        if (count++ == 0) first = where;
        worst = std::max(worst, std::abs(diff));
    }
};

std::string where(int frame, int plane, int x, int y, int got, int expected, int eightBit)
{
    std::ostringstream s;
    s << "frame " << frame << " plane " << plane << " (" << x << ", " << y << "): " << got << ", expected " << expected
      << " (8-bit " << eightBit << ")";
    return s.str();
}

// Calls check(got, ref, where) for every sample of case c in the first `planes`
// planes of two renders of format f's geometry; where(expected) describes the sample.
template <class Check>
void forEachSample(const Format& f, int planes, const Rendered& got, const Rendered& ref, std::size_t c, Check check)
{
    for (int n = 0; n < frameCount; ++n)
        for (int p = 0; p < planes; ++p) {
            const int w = f.planeWidth(p, caseWidth), h = f.planeHeight(p, caseHeight);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const std::size_t i = (c * h + y) * w + x;
                    const int g = got.frames[n][p][i], r = ref.frames[n][p][i];
                    check(p, g, r, [=](int expected) { return where(n, p, x, y, g, expected, r); });
                }
        }
}

// At 10 to 14 bits, the share of a deciding case's samples that may take the other
// outcome: those whose 8-bit sum or difference lies at a level.
constexpr double flipShare = 0.01;

TEST_F(FormatTable, DeepResultsAreTheEightBitOnesScaled)
{
    for (const Format& f : formats()) {
        if (f.bits == 8) continue;
        const Rendered* deep = output(f);
        const Rendered* eight = output(eightBitOf(f));
        if (!deep || !eight) continue;
        const bool sixteen = f.bits == 16;
        for (std::size_t c = 0; c < cases().size(); ++c) {
            const Case& k = cases()[c];
            if (k.tolerance == Tolerance::Only16 && !sixteen) continue;
            const bool exact = k.tolerance != Tolerance::Step && (k.tolerance == Tolerance::Exact || sixteen);
            // One 8-bit step is M / 255 samples; the content's rounding adds half a
            // sample times the gain.
            const double limit = exact ? 0 : f.maximum() / 255.0 + (sixteen ? 0 : k.gain / 2);
            Misses misses;
            long samples = 0;
            forEachSample(f, f.planes, *deep, *eight, c, [&](int p, int got, int ref, const auto& at) {
                ++samples;
                if (p > 0 && (k.cleared >> p & 1) && !f.rgb) {
                    // A new frame's chroma, at both depths.
                    const int expected = 1 << (f.bits - 1);
                    if (got != expected || ref != 128) misses.add(got - expected, at(expected));
                    return;
                }
                const int expected = scaledValue(ref, f.bits), diff = got - expected;
                if (std::abs(diff) > limit) misses.add(diff, at(expected));
            });
            const long allowed = k.decides && !sixteen ? static_cast<long>(flipShare * samples) : 0;
            EXPECT_LE(misses.count, allowed) << f.name << ", " << k.name << " (" << k.call << "): " << misses.count << " of " << samples
                                             << " samples off, by up to " << misses.worst << "; first " << misses.first;
        }
    }
}

TEST_F(FormatTable, EightBitFormatsAgreeWithFourTwoZeroOnLuma)
{
    const Rendered* base = output(formats()[0]);
    if (!base) return;
    for (const Format& f : formats()) {
        if (f.bits != 8 || f.family == "420" || f.rgb) continue;
        const Rendered* other = output(f);
        if (!other) continue;
        for (std::size_t c = 0; c < cases().size(); ++c) {
            Misses misses;
            forEachSample(f, 1, *other, *base, c, [&](int, int got, int ref, const auto& at) {
                if (got != ref) misses.add(got - ref, at(ref));
            });
            EXPECT_EQ(misses.count, 0) << f.name << ", " << cases()[c].name << ": " << misses.count
                                       << " luma samples differ from 4:2:0's; first " << misses.first;
        }
    }
}

TEST_F(FormatTable, BothInterfacesGiveTheSameEightBitBytes)
{
    const Rendered* c = output(formats()[0]);
    ASSERT_TRUE(interface25.error.empty()) << interface25.error;
    ASSERT_TRUE(c);
    if (c->bytes == interface25.bytes) return;
    // Per case, so that a difference names its filter.
    for (std::size_t k = 0; k < cases().size(); ++k) {
        Misses misses;
        forEachSample(formats()[0], 3, *c, interface25, k, [&](int, int got, int ref, const auto& at) {
            if (got != ref) misses.add(got - ref, at(ref));
        });
        EXPECT_EQ(misses.count, 0) << cases()[k].name << ": " << misses.count << " samples of the C interface differ from the 2.5 interface's; first "
                                   << misses.first;
    }
}

} // namespace
} // namespace om::test

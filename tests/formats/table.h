#pragma once
// The invariance table: the formats a clip may have, the filter calls that run on each
// of them, and the script that renders every call of one format stacked in one clip.

#include <string>
#include <vector>

namespace om::test {

struct Format {
    std::string name;   // "10-bit 4:2:2"
    std::string family; // "420", "422", "444", "411", "y", "rgb"
    int bits;
    int shiftX, shiftY; // log2 of the chroma subsampling
    int planes;         // 3, or 1 for greyscale
    bool rgb;

    int maximum() const { return (1 << bits) - 1; }
    int bytesPerSample() const { return bits > 8 ? 2 : 1; }
    int planeWidth(int plane, int width) const { return plane == 0 ? width : width >> shiftX; }
    int planeHeight(int plane, int height) const { return plane == 0 ? height : height >> shiftY; }
};

// How closely a deep result must follow the 8-bit one scaled. At 16 bits the content
// is the 8-bit content times 257, exactly. At 10 to 14 bits each of its samples is
// rounded, by up to half a sample: sums and differences of samples, and a bit
// operation on them, are then not exactly scalings of the 8-bit ones.
enum class Tolerance {
    Exact,   // the same sample, at every depth (only orders samples, or copies them)
    Exact16, // the same at 16 bits; within one 8-bit step below
    Step,    // within one 8-bit step, (2^bits - 1) / 255 samples, at every depth
    // The same at 16 bits, no promise below: an expression that compares x with a
    // sample value sees the rounded sample's own ratio, just above or below the value
    // the 8-bit sample had (round(128 M / 255) is 128.12 in the 8-bit scale at 10 bits).
    Only16,
};

struct Case {
    std::string name;
    // The call, over the sources a, b (another picture), m (grey levels, for merge's
    // weights), s and w (binarized masks). "{L:t}" is an 8-bit level and "{V:v}" an
    // 8-bit value: in the clip's own scale (scaled here) where the call says
    // clipscale=true, left as given elsewhere.
    std::string call;
    Tolerance tolerance;
    // Planes (bit 1 U, bit 2 V) that a filter writing a new frame leaves unwritten:
    // their samples are the new frame's chroma, 2^(bits-1), not a scaled 8-bit sample.
    int cleared = 0;
    // At 10 to 14 bits: the sum of the weights' magnitudes over the magnitude of their
    // sum, which multiplies the content's rounding (half a sample) on top of the step.
    double gain = 1;
    // At 10 to 14 bits, a sum or difference compared with a level: where the 8-bit one
    // lies at the level's boundary, the content's rounding may put the deep one on
    // the other side, so a few samples may take the other outcome.
    bool decides = false;
};

const std::vector<Format>& formats();
const std::vector<Case>& cases();

// The frame size of every case; the stacked clip is this wide and cases() times as high.
constexpr int caseWidth = 64, caseHeight = 48, frameCount = 4;

// An 8-bit value v and level t in the scale of `bits`: round(v M / 255), and the top of
// the step t stands for, round((t + 1) M / 255) - 1.
int scaledValue(int v, int bits);
int scaledLevel(int t, int bits);

// The sources every case reads, in the order sourcesScript stacks them.
inline constexpr const char* sourceNames[] = {"a", "b", "m", "s", "w"};

// The script that makes the 8-bit sources in f's layout (f's depth aside).
std::string sourcesScript(const Format& f);

// Whether the deep sources of f come from files the test writes: ConvertBits's full
// range scales chroma around its middle ((x - 128) 257 + 32768 at 16 bits), which is
// not the content the invariance is about (x 257 in every plane).
bool sourcesFromFiles(const Format& f);

// The script that renders every case of the table at format f, stacked top to bottom.
// Where sourcesFromFiles(f), it reads source "a" from sourcePrefix + "a.y4m", ...
std::string scriptFor(const Format& f, const std::string& sourcePrefix);

} // namespace om::test

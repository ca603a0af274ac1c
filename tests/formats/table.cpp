/*
 * Holds the table of formats and filter calls and turns it into frameserver scripts for the
 * invariance tests. The script builder defines five source clips for a format, either by
 * generating them at 8 bits or by opening files the test has written, then assigns each call to
 * its own variable and stacks the results in table order. Call parameters marked as scaled are
 * rewritten for the format's depth on the way, with the same rounding the tests use for expected
 * samples. Both tables are built once and shared by reference, so positions in them can serve as
 * identifiers.
 */
#include "tests/formats/table.h"

#include <algorithm>
#include <cstdint>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace om::test {

// Order matters: the tests take entry 0 as the 8-bit 4:2:0 baseline and also render it through the
// 2.5 interface, so 8 must stay the first depth and 4:2:0 the first layout. A deep entry also
// needs an 8-bit entry of the same family, or the test's lookup throws.
const std::vector<Format>& formats()
{
    // A function-local static is built on first use and stays put, so the pointers to its elements
    // that the test keeps in its render jobs remain valid.
    static const std::vector<Format> list = [] {
        std::vector<Format> out;
        for (int bits : {8, 10, 12, 14, 16}) {
            const std::string depth = std::to_string(bits) + "-bit ";
            out.push_back({depth + "4:2:0", "420", bits, 1, 1, 3, false});
            out.push_back({depth + "4:2:2", "422", bits, 1, 0, 3, false});
            out.push_back({depth + "4:4:4", "444", bits, 0, 0, 3, false});
            out.push_back({depth + "greyscale", "y", bits, 0, 0, 1, false});
        }
        // No host has a deeper 4:1:1.
        out.push_back({"8-bit 4:1:1", "411", 8, 2, 0, 3, false});
        out.push_back({"8-bit planar RGB", "rgb", 8, 0, 0, 3, true});
        out.push_back({"16-bit planar RGB", "rgb", 16, 0, 0, 3, true});
        return out;
    }();
    return list;
}

const std::vector<Case>& cases()
{
    using T = Tolerance;
    // A mask with bits 1 and 2 set (2 + 4), for U and V; the test reads it as cleared >> plane &
    // 1.
    constexpr int uv = 6;
    constexpr bool decides = true;
    // Fields after the tolerance are cleared, gain and decides. The gain covers both passes of a
    // convolution: sharpen has magnitudes 5 * 5 over a sum of 1 * 1, giving 25, and the wide one
    // has 22 * 12 over 22 * 4, giving 3. A case's index is its place in the stacked output, so a
    // new entry needs no other change.
    static const std::vector<Case> list = {
        {"invert", "om_invert(a, U=3, V=3)", T::Exact},
        {"invert modes in a rectangle", "om_invert(a, U=2, V=-64, offX=10, offY=6, w=36, h=20)", T::Exact},
        {"binarize", "om_binarize(a, U=3, V=3)", T::Exact},
        {"binarize upper", "om_binarize(a, 90, upper=true, U=3, V=3)", T::Exact},
        {"binarize 0, fill 255", "om_binarize(a, 0, U=3, V=-255)", T::Exact},
        {"binarize 254, fill 0", "om_binarize(a, 254, U=0, V=3)", T::Exact},
        {"logic and", "om_logic(a, b, \"and\", U=3, V=3)", T::Exact16},
        {"logic or", "om_logic(a, b, \"or\", U=3, V=3)", T::Exact16},
        {"logic xor", "om_logic(a, b, \"xor\", U=3, V=3)", T::Exact16},
        {"logic andn", "om_logic(a, b, \"andn\", U=3, V=3)", T::Exact16},
        {"logic min", "om_logic(a, b, \"min\", U=3, V=3)", T::Exact},
        {"logic max", "om_logic(a, b, \"max\", U=3, V=3)", T::Exact},
        {"logic second clip's planes", "om_logic(a, b, \"max\", Y=4, U=4, V=-200)", T::Exact},
        {"merge", "om_merge(a, b, m, U=3, V=3)", T::Step},
        {"merge, chroma copied", "om_merge(a, b, m)", T::Step},
        {"lut integral", "om_lut(a, expr=\"x 2 *\", U=3, V=3)", T::Exact16},
        {"lut range_max", "om_lut(a, expr=\"range_max x -\", U=3, V=3)", T::Exact16},
        {"lut non-integral", "om_lut(a, yExpr=\"x 0.5 ^ 16 *\", uExpr=\"x 3 /\", vExpr=\"x pi * 255 / sin 255 *\", U=3, V=3)",
         T::Step},
        {"lutxy integral", "om_lutxy(a, b, expr=\"x y - abs\", U=3, V=3)", T::Exact16},
        {"lutxy non-integral", "om_lutxy(a, b, expr=\"x y * 255 /\", U=3, V=3)", T::Step},
        {"edge sobel binary", "om_edge(a, \"sobel\", 8, 8, 8, 8, U=3, V=3)", T::Exact16, 0, 1, decides},
        {"edge sobel", "om_edge(a, \"sobel\", 10, 30, 10, 30, U=3, V=3)", T::Step, 0, 1, decides},
        {"edge roberts magnitude", "om_edge(a, \"roberts\", 0, 255, 0, 255, U=3, V=3)", T::Step},
        {"edge laplace", "om_edge(a, \"laplace\", 5, 5, 5, 5, U=3, V=3)", T::Exact16, 0, 1, decides},
        {"edge custom", "om_edge(a, \"1 2 1 0 0 0 -1 -2 -1\", 4, 60, 4, 60, U=3, V=3)", T::Step, 0, 1, decides},
        {"edge thY1 above thY2", "om_edge(a, \"sobel\", 40, 20, 30, 10, U=3, V=3)", T::Step, 0, 1, decides},
        {"edge, chroma unwritten", "om_edge(a)", T::Exact16, uv, 1, decides},
        {"motion", "om_motion(a, U=3, V=3)", T::Exact16, 0, 1, decides},
        {"motion thresholds", "om_motion(a, 5, 20, 5, 20, 30, sc_value=255, U=3, V=3)", T::Exact16, 0, 1, decides},
        {"motion scene fill", "om_motion(a, thT=2, sc_value=100, U=3, V=3)", T::Exact16, 0, 1, decides},
        {"motion previous frame's planes", "om_motion(a, U=4, V=-50)", T::Exact16, 0, 1, decides},
        {"hysteresis", "om_hysteresis(s, w, U=3, V=3)", T::Exact},
        {"hysteresis copies", "om_hysteresis(s, w, U=4, V=2)", T::Exact},
        {"expand square", "om_expand(a, U=3, V=3)", T::Exact},
        {"expand horizontal bounded", "om_expand(a, 40, 20, \"horizontal\", U=3, V=3)", T::Exact16},
        {"expand vertical", "om_expand(a, mode=\"vertical\", U=3, V=3)", T::Exact},
        {"expand both bounded", "om_expand(a, 40, 20, \"both\", U=3, V=3)", T::Exact16},
        {"expand, chroma unwritten", "om_expand(a)", T::Exact, uv},
        {"inpand square bounded", "om_inpand(a, 15, 15, U=3, V=3)", T::Exact16},
        {"inpand horizontal", "om_inpand(a, mode=\"horizontal\", U=3, V=3)", T::Exact},
        {"inpand vertical", "om_inpand(a, mode=\"vertical\", U=2, V=-20)", T::Exact},
        {"inpand both", "om_inpand(a, mode=\"both\", U=3, V=3)", T::Exact},
        {"inflate", "om_inflate(a, U=3, V=3)", T::Step},
        {"inflate bounded", "om_inflate(a, 20, 10, U=3, V=3)", T::Step},
        {"deflate", "om_deflate(a, U=3, V=3)", T::Step},
        {"deflate bounded", "om_deflate(a, 8, 8, U=3, V=3)", T::Step},
        {"convolution box", "om_convolution(a, U=3, V=3)", T::Step},
        {"convolution 1 2 1", "om_convolution(a, \"1 2 1\", \"1 2 1\", U=2, V=-128)", T::Step},
        {"convolution sharpen", "om_convolution(a, \"-1 3 -1\", \"-1 3 -1\", U=3, V=3)", T::Step, 0, 25},
        {"convolution wide", "om_convolution(a, \"1 2 4 8 4 2 1\", \"1 -2 6 -2 1\", U=3, V=3)", T::Step, 0, 3},
        {"convolution float", "om_convolution(a, \"0.5 1.5 0.5\", \"1 1 1\", U=3, V=3)", T::Step},
        {"lut threshold", "om_lut(a, expr=\"x 128 > 255 0 ?\", U=3, V=3)", T::Only16},
        // The same calls with their parameters in the clip's own scale.
        {"binarize, own scale", "om_binarize(a, {L:90}, clipscale=true, U=3, V=-{V:64})", T::Exact},
        {"expand, own scale", "om_expand(a, {V:40}, {V:20}, \"both\", clipscale=true, U=3, V=3)", T::Exact16},
        {"inflate, own scale", "om_inflate(a, {V:20}, {V:10}, clipscale=true, U=3, V=3)", T::Step},
        {"edge, own scale", "om_edge(a, \"sobel\", {L:10}, {L:30}, {L:10}, {L:30}, clipscale=true, U=3, V=3)", T::Step, 0, 1, decides},
        {"motion, own scale", "om_motion(a, {L:5}, {L:20}, {L:5}, {L:20}, {V:30}, sc_value={V:255}, clipscale=true, U=3, V=3)",
         T::Exact16, 0, 1, decides},
        {"lut, own scale", "om_lut(a, expr=\"range_max x -\", clipscale=true, U=3, V=3)", T::Exact},
        {"lutxy, own scale", "om_lutxy(a, b, expr=\"x y > x y ?\", clipscale=true, U=3, V=3)", T::Exact},
    };
    return list;
}

// Meant for v >= 0, because integer division truncates towards zero. At 8 bits it returns v
// unchanged; at 16 bits M is 255 * 257, so the result is exactly 257 v. At 10 bits, 128 gives (128
// * 1023 + 127) / 255 = 514.
int scaledValue(int v, int bits)
{
    const long long m = (1LL << bits) - 1;
    // v M / 255 is never a half (M and 255 are odd), so adding 127 rounds it.
    return static_cast<int>((v * m + 127) / 255);
}

// Keeps the outcome of "sample > t" the same after scaling. At 10 bits, level 90 becomes 365 - 1 =
// 364: sample 90 scales to 361 and stays at or below it, while 91 scales to 365 and stays above.
// Scaling 90 directly would give 361, a lower cut.
int scaledLevel(int t, int bits)
{
    const int m = (1 << bits) - 1;
    // The clamp matters at the top: t = 255 at 10 bits gives 1027 - 1 = 1026, beyond the largest
    // sample, 1023.
    return std::clamp(scaledValue(t + 1, bits) - 1, 0, m);
}

namespace {

// The suffix is appended straight after a clip name. It is empty for 4:2:0 and RGB because the
// sources are already generated in those layouts; a new family needs its own branch or the throw
// below is reached.
std::string layoutConversion(const Format& f)
{
    if (f.family == "422") return ".ConvertToYUV422()";
    if (f.family == "444") return ".ConvertToYUV444()";
    if (f.family == "411") return ".ConvertToYV411()";
    if (f.family == "y") return ".ConvertToY()";
    if (f.family == "420" || f.family == "rgb") return "";
    throw std::logic_error("no conversion to " + f.name);
}

// Replaces {L:t} and {V:v} by the level or value at the format's depth.
std::string withScaledParameters(const std::string& call, int bits)
{
    static const std::regex placeholder(R"(\{([LV]):(-?\d+)\})");
    std::string out;
    // The iterator and its matches refer to characters of call itself, so call must outlive the
    // loop.
    auto begin = std::sregex_iterator(call.begin(), call.end(), placeholder);
    std::size_t last = 0;
    for (auto i = begin; i != std::sregex_iterator(); ++i) {
        const std::smatch& m = *i;
        const int given = std::stoi(m[2]);
        out += call.substr(last, static_cast<std::size_t>(m.position(0)) - last);
        // At 10 bits {L:90} becomes 364 and {V:64} becomes 257. A minus sign that selects a
        // plane's fill stays outside the braces, so V=-{V:64} becomes V=-257.
        out += std::to_string(m[1] == "L" ? scaledLevel(given, bits) : scaledValue(given, bits));
        last = static_cast<std::size_t>(m.position(0) + m.length(0));
    }
    // With no placeholder, last is still 0 and the call comes back unchanged.
    return out + call.substr(last);
}

} // namespace

// An 8-bit planar RGB picture for each frame: blocks of colours from a fixed sequence,
// blurred so that it has gradients and edges of many heights. Frames 1 and 3 change a
// quarter of the colours of frames 0 and 2 (motion below the scene-change test); frame
// 2 is a new picture (a scene change).
std::string rgbPictures()
{
    // The frame size must be a multiple of the block size, or the stacked blocks would not fill
    // the frame; here they form 8 by 6 blocks.
    constexpr int block = 8, across = caseWidth / block, down = caseHeight / block;
    // The seed restarts on each call, so the 8-bit and 16-bit RGB scripts describe the same
    // pictures and can be compared.
    std::uint32_t seed = 25;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        // Takes bits 16 to 23, since the low bits of a generator modulo a power of two repeat
        // after short periods.
        return static_cast<int>(seed >> 16 & 255);
    };
    // Lives outside the frame loop because odd frames modify the values left by the frame before.
    std::vector<int> colours(across * down * 3);
    std::string frames;
    for (int n = 0; n < frameCount; ++n) {
        for (int& v : colours) {
            // On odd frames each component is drawn for separately, with about one in four moved
            // by -40 to 40 and clamped to 0..255.
            if (n % 2 == 0) v = next();
            else if (next() % 4 == 0) v = std::clamp(v + next() % 81 - 40, 0, 255);
        }
        std::string rows;
        for (int y = 0; y < down; ++y) {
            std::string row;
            for (int x = 0; x < across; ++x) {
                const int* gbr = &colours[(y * across + x) * 3];
                row += std::string(x ? ", " : "") + "BlankClip(" + std::to_string(block) + ", " + std::to_string(block) +
                       ", length=1, pixel_type=\"RGBP8\", y=" + std::to_string(gbr[0]) + ", u=" + std::to_string(gbr[1]) +
                       ", v=" + std::to_string(gbr[2]) + ")";
            }
            rows += std::string(y ? ", " : "") + "StackHorizontal(" + row + ")";
        }
        frames += std::string(n ? " ++ " : "") + "StackVertical(" + rows + ")";
    }
    // The parentheses make the blur apply to all the joined frames, not just the last one. It runs
    // at 8 bits even for the 16-bit format, whose depth conversion comes later in scriptFor.
    return "(" + frames + ").om_convolution(\"1 2 1\", \"1 2 1\", U=3, V=3)";
}

// The test's file writer and scriptFor both branch on this, so they must keep using the same
// condition: a format that reads files needs them written before its render.
bool sourcesFromFiles(const Format& f)
{
    return f.bits > 8 && f.planes == 3 && !f.rgb;
}

// Emits assignments only, with no final clip; the caller appends the expression to render. The
// variables a, b, m, s and w must match sourceNames, while p, q and g are helpers.
std::string sourcesScript(const Format& f)
{
    const std::string size = std::to_string(caseWidth) + ", " + std::to_string(caseHeight) + ", ";
    const std::string c = layoutConversion(f);
    // p changes scene at frame 2 (motion's fill).
    std::string s;
    if (f.rgb) {
        s += "p = " + rgbPictures() + "\n";
        // Swaps the two halves, so each frame of b comes from the other scene than the same frame
        // of a.
        s += "q = p.Trim(2, 3) ++ p.Trim(0, 1)\n";
        // Inverted frames 1 to 3 followed by frame 0 as it is; a negative second argument of Trim
        // is a frame count. These numbers assume a frameCount of 4.
        s += "g = om_invert(p, U=3, V=3).Trim(1, 3) ++ p.Trim(0, -1)\n";
    } else {
        s += "p = TestPattern(" + size + std::to_string(frameCount) + ")\n";
        // Trim includes both ends, so 8 to 11 is four frames, as many as frameCount; the next
        // line's range must match it too.
        s += "q = TestPattern(" + size + "16).Trim(8, 11)\n";
        s += "g = TestPattern(" + size + "24).Trim(4, 7)\n";
    }
    s += "a = p" + c + "\nb = q" + c + "\nm = g" + c + "\n";
    // Both masks are cut from the same picture, before the layout conversion, which is then
    // applied to them as it is to the other sources.
    s += "s = om_binarize(p, 200, U=3, V=3)" + c + "\n";
    s += "w = om_binarize(p, 120, U=3, V=3)" + c + "\n";
    return s;
}

std::string scriptFor(const Format& f, const std::string& sourcePrefix)
{
    std::ostringstream s;
    if (sourcesFromFiles(f)) {
        // The names are relative, since the renders run from the scratch directory, and must match
        // what the test writes: prefix "f5-" and source "a" give "f5-a.y4m".
        for (const char* name : sourceNames) s << name << " = Y4MSource(\"" << sourcePrefix << name << ".y4m\")\n";
    } else {
        // Made at 8 bits, then scaled: every plane of greyscale and planar RGB scales
        // from 0..255 onto 0..M, as the content must.
        s << sourcesScript(f);
        // Reassigns the same names, so the calls below read deep clips without knowing how they
        // were made.
        if (f.bits > 8)
            for (const char* name : sourceNames) s << name << " = " << name << ".ConvertBits(" << f.bits << ", fulls=true, fulld=true)\n";
    }
    for (std::size_t i = 0; i < cases().size(); ++i) s << "c" << i << " = " << withScaledParameters(cases()[i].call, f.bits) << "\n";
    // The stacking order must be the table's: the test finds case c of a plane of height h from
    // row c * h. Being the last, unassigned expression, this is the clip the script returns.
    s << "StackVertical(";
    for (std::size_t i = 0; i < cases().size(); ++i) s << (i ? ", c" : "c") << i;
    s << ")\n";
    return s.str();
}

} // namespace om::test

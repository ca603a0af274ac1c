#include "filters/edge/edge.h"

#include <cmath>
#include <string>

#include "base/debug_log.h"
#include "expression/tokenizer.h"

namespace om {

namespace {

// The low 16 bits of a number truncated toward zero; a value that is no number (an
// operator word such as "/" reads as not-a-number) or is infinite has none and gives 0.
std::int16_t low16(double v)
{
    if (!std::isfinite(v)) return 0;
    double r = std::fmod(std::trunc(v), 65536.0); // exact for every double
    if (r < 0) r += 65536.0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(r));
}

} // namespace

bool readCustomMatrix(std::string_view text, std::int16_t matrix[10])
{
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.split(text, " ");
    const std::vector<Token>& words = tokenizer.tokens();
    for (int i = 0; i < 10; ++i) matrix[i] = 0;
    if (words.size() < 9) return false;
    std::int16_t sum = 0; // signed 16-bit, wrapping like the coefficients
    for (int i = 0; i < 9; ++i) {
        matrix[i] = low16(tokenValue(words[static_cast<std::size_t>(i)]));
        const std::int32_t c = matrix[i];
        sum = static_cast<std::int16_t>(sum + static_cast<std::int16_t>(c < 0 ? -c : c));
    }
    std::int16_t normalize = sum;
    if (words.size() >= 10) {
        normalize = low16(tokenValue(words[9]));
    } else if (sum < 128) {
        // The smallest power of two above the sum (a negative wrapped sum gives 1).
        normalize = 1;
        while (normalize <= sum) normalize = static_cast<std::int16_t>(normalize * 2);
    }
    matrix[9] = normalize == 0 ? std::int16_t{1} : normalize;
    return true;
}

Edge::Edge(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);

    using namespace kernels;
    struct Detector {
        const char* name;
        EdgeOperator op;
    };
    static constexpr Detector detectors[] = {{"sobel", EdgeSobel}, {"roberts", EdgeRoberts}, {"laplace", EdgeLaplace}};

    EdgeOperator op = EdgeCustom;
    for (const Detector& d : detectors)
        if (modeText == d.name) op = d.op;
    if (op != EdgeCustom) {
        debugLog(2, "Edge : using %s detector", modeText.c_str());
    } else {
        debugLog(2, "Edge : using custom detector");
        if (!readCustomMatrix(modeText, matrix_)) {
            setError("Edge : unvalid custom detector");
            return;
        }
        const std::int16_t* m = matrix_;
        debugLog(2, "Edge : %3i %3i %3i\n       %3i %3i %3i\n       %3i %3i %3i\nnormalize: %3i", m[0], m[1], m[2],
                 m[3], m[4], m[5], m[6], m[7], m[8], m[9]);
    }
    // The optimised kernels' threshold rule where the flags allow them and the width is
    // a multiple of 8; for a custom matrix only if they take its `normalize`.
    const bool pairedPossible = op != EdgeCustom || optimisedCustomShift(matrix_[9]) >= 0;
    kernels_ = pickPerPlane(edgeTable, [this, op, pairedPossible](int plane, std::int32_t) {
        const bool paired = pairedPossible && optimisedRule(plane, CpuMmx);
        return [op, paired](const EdgeImplementation& i) { return paired ? i.pairedRule[op] : i.plainRule[op]; };
    });
}

void Edge::processPlane(int plane, const Plane& dst, const SourcePlane& src, const SourcePlane&,
                        const SourcePlane&, std::int32_t width, std::int32_t height)
{
    if (!src.pointer) return; // the layout always provides the source frame
    const std::int32_t t1 = plane == 0 ? thY1 : thC1, t2 = plane == 0 ? thY2 : thC2;
    kernels_[plane](dst.pointer, dst.pitch, src.pointer, src.pitch, matrix_, t1, t2, width, height, maximum());
}

} // namespace om

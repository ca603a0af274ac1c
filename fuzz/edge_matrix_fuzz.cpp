// Reads any text as an om_edge custom matrix and checks what must hold for every
// text: nine or more words give a matrix with a non-zero divisor, fewer give none;
// the plain custom kernel agrees with a straightforward computation of the matrix;
// the optimised kernels (for the divisors they take) agree with the plain one; and
// om_edge with that mode either renders or fails with its own message.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/debug_log.h"
#include "filters/edge/edge.h"
#include "fuzz/fuzz_support.h"
#include "kernels/cpu_features.h"
#include "plugin/avs25/registry.h"
#include "kernels/edge/edge.h"
#include "tests/edge/edge_reference.h"

namespace {

using om::test::PlaneImage;

void quiet(const char*) {}

std::size_t wordCount(std::string_view text)
{
    std::size_t n = 0;
    bool inWord = false;
    for (char c : text) {
        if (c == ' ') inWord = false;
        else if (!inWord) inWord = true, ++n;
    }
    return n;
}

PlaneImage run(om::EdgeKernel k, const PlaneImage& src, const std::int16_t* m, int t1, int t2)
{
    PlaneImage dst{src.width, src.height, std::vector<std::uint8_t>(src.samples.size(), 0xEE)};
    k(dst.samples.data(), dst.width, src.samples.data(), src.width, m, t1, t2, src.width, src.height, 255);
    return dst;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    om::setDebugSink(&quiet);
    const std::string text(reinterpret_cast<const char*>(data), size);

    std::int16_t m[10];
    const bool read = om::readCustomMatrix(text, m);
    om::fuzz::require(read == (wordCount(text) >= 9), "a matrix exactly when nine words are given");
    if (!read) {
        for (int i = 0; i < 10; ++i) om::fuzz::require(m[i] == 0, "an unread matrix is all zero");
    } else {
        om::fuzz::require(m[9] != 0, "the divisor is never zero");
        // A plane whose size and samples follow from the text.
        std::uint32_t h = 2166136261u;
        for (char c : text) h = (h ^ static_cast<std::uint8_t>(c)) * 16777619u;
        const int width = 8 * (1 + static_cast<int>(h % 5)), height = 1 + static_cast<int>((h >> 8) % 5);
        PlaneImage src{width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height)};
        for (std::uint8_t& s : src.samples) s = static_cast<std::uint8_t>((h = h * 1103515245u + 12345u) >> 24);

        om::test::EdgeMatrix matrix{};
        for (int i = 0; i < 9; ++i) matrix.c[i] = m[i];
        matrix.divisor = m[9];
        for (const auto& [t1, t2] : {std::pair{0, 255}, std::pair{40, 120}}) {
            const PlaneImage plain = run(&om::customPlain, src, m, t1, t2);
            om::fuzz::require(plain == om::test::referenceEdge(src, matrix, t1, t2, false), "plain custom kernel");
            // With t1 <= t2 both threshold rules agree: every implementation of either.
            for (int s = 0; s <= static_cast<int>(om::cpu::widest()); ++s) {
                const auto* e = om::kernels::edgeTable.at(om::SampleType::U8, static_cast<om::InstructionSet>(s));
                if (!e) continue;
                for (const auto* rules : {e->plainRule, e->pairedRule}) {
                    const auto& custom = rules[om::kernels::EdgeCustom];
                    if (custom.kernel && (rules == e->plainRule || om::optimisedCustomShift(m[9]) >= 0))
                        om::fuzz::require(run(custom.kernel, src, m, t1, t2) == plain, "a custom kernel");
                }
            }
        }
    }

    // Through the host, with the text as the mode.
    om::server::Environment env;
    om::registerFilters(&env);
    const PClip clip = om::fuzz::makeClip(env, 16, 6, 1, static_cast<std::uint32_t>(size));
    // Script strings end at a zero byte.
    const std::string mode = text.substr(0, text.find('\0'));
    const bool named = mode == "sobel" || mode == "roberts" || mode == "laplace";
    const bool matrix = wordCount(mode) >= 9;
    try {
        const AVSValue out = env.call("om_edge", {AVSValue(clip)}, {{"mode", AVSValue(mode.c_str())}, {"U", AVSValue(3)}});
        om::fuzz::require(named || matrix, "om_edge accepted a text that is no matrix");
        (void)out.AsClip()->GetFrame(0, &env);
    } catch (const AvisynthError& e) {
        om::fuzz::require(!named && !matrix && std::string(e.msg) == "Edge : unvalid custom detector",
                          "om_edge's refusal", e.msg);
    }
    return 0;
}

// Reads any two texts as om_convolution's coefficient lists ("horizontal" on the first
// line, "vertical" on the second; the bytes after them choose a plane size) and checks
// what must hold: one coefficient per word, floating point exactly when a "." occurs,
// the exact message for a list without words; in integer mode, when no sum leaves the
// 32-bit range, the kernel equals a direct computation; the baseline and AVX2 row
// operations give the same bytes; and a frame renders through the host.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/debug_log.h"
#include "expression/tokenizer.h"
#include "filters/edge/convolution.h"
#include "framework/parameters.h"
#include "fuzz/fuzz_support.h"
#include "kernels/cpu_features.h"
#include "kernels/edge/convolution.h"
#include "plugin/avs25/registry.h"

namespace {

using om::fuzz::require;

void quiet(const char*) {}

std::size_t words(const std::string& text)
{
    om::Tokenizer t = om::makeOperatorTokenizer();
    t.split(text, " ");
    return t.tokens().size();
}

using Plane = std::vector<std::uint8_t>;

// The integer rule written out; false when a sum or the normaliser leaves the 32-bit
// range (the kernels wrap there, which this does not model).
bool integerReference(const Plane& src, int width, int height, const std::vector<std::int32_t>& h,
                      const std::vector<std::int32_t>& v, Plane& out)
{
    const long long limit = 2147483647LL;
    long long sh = 0, sv = 0;
    for (std::int32_t c : h) sh += c;
    for (std::int32_t c : v) sv += c;
    if (std::llabs(sh) > limit || std::llabs(sv) > limit) return false;
    const long long d = sh * sv;
    if (std::llabs(d) > limit) return false;
    const int hc = static_cast<int>(h.size()), vc = static_cast<int>(v.size());
    out.assign(src.size(), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            long long a = 0;
            for (int i = 0; i < vc; ++i) {
                const int r = std::clamp(y - vc / 2 + i, 0, height - 1);
                long long f = 0;
                for (int k = 0; k < hc; ++k) f += static_cast<long long>(h[k]) * src[r * width + std::clamp(x - hc / 2 + k, 0, width - 1)];
                if (std::llabs(f) > limit) return false;
                a += static_cast<long long>(v[i]) * f;
                if (std::llabs(a) > limit) return false;
            }
            const long long q = a / (d == 0 ? 1 : d);
            out[y * width + x] = static_cast<std::uint8_t>(std::clamp(q, 0LL, 255LL));
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    om::setDebugSink(&quiet);
    om::fuzz::Input in(data, size);
    // Script strings end at a zero byte.
    std::string horizontal = in.line(), vertical = in.line();
    horizontal = horizontal.substr(0, horizontal.find('\0'));
    vertical = vertical.substr(0, vertical.find('\0'));
    const int width = in.range(1, 40), height = in.range(1, 10);

    om::server::Environment env;
    om::registerFilters(&env);
    const PClip clip = om::fuzz::makeClip(env, 24, 8, 1, static_cast<std::uint32_t>(size));
    const std::size_t hw = words(horizontal), vw = words(vertical);
    try {
        const AVSValue out = env.call("om_convolution", {AVSValue(clip)},
                                      {{"horizontal", AVSValue(horizontal.c_str())}, {"vertical", AVSValue(vertical.c_str())},
                                       {"U", AVSValue(3)}, {"offX", AVSValue(width % 7)}, {"h", AVSValue(height)}});
        require(hw > 0 && vw > 0, "om_convolution accepted a list without words");
        (void)out.AsClip()->GetFrame(0, &env);
    } catch (const AvisynthError& e) {
        const std::string name = hw == 0 ? "horizontal" : "vertical";
        require(hw == 0 || vw == 0, "om_convolution refused coefficients", e.msg);
        require(e.msg == "om_convolution : \"" + name +
                                "\" has no coefficients; give one or more numbers separated by spaces, such as \"1 2 1\"",
                "the message for a list without words", e.msg);
        return 0;
    }

    // The filter itself, for its coefficients and kernels.
    const om::Signature signature = om::Convolution::signature();
    std::vector<AVSValue> args(signature.size());
    args[0] = AVSValue(clip);
    args[1] = AVSValue(horizontal.c_str());
    args[2] = AVSValue(vertical.c_str());
    const om::Convolution filter(om::bindArguments(AVSValue(args.data(), static_cast<int>(args.size())), signature, &env));
    const bool floating = horizontal.find('.') != std::string::npos || vertical.find('.') != std::string::npos;
    require(filter.floatingPoint() == floating, "floating point exactly when a '.' occurs");
    if (floating) {
        require(filter.floatHorizontal().size() == hw && filter.floatVertical().size() == vw, "one coefficient per word");
    } else {
        require(filter.integerHorizontal().size() == hw && filter.integerVertical().size() == vw,
                "one coefficient per word");
    }

    Plane src(static_cast<std::size_t>(width) * height);
    std::uint32_t state = static_cast<std::uint32_t>(size) * 2654435761u;
    for (std::uint8_t& s : src) s = static_cast<std::uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    const auto runWith = [&](const om::kernels::convolution::RowOperations& rows) {
        Plane dst(src.size(), 0xEE);
        if (floating)
            om::convolutionFloatWith(rows, dst.data(), width, src.data(), width, filter.floatHorizontal().data(),
                                     filter.floatVertical().data(), static_cast<std::int32_t>(hw),
                                     static_cast<std::int32_t>(vw), width, height, filter.floatConvolution());
        else
            om::convolutionIntWith(rows, dst.data(), width, src.data(), width, filter.integerHorizontal().data(),
                                   filter.integerVertical().data(), static_cast<std::int32_t>(hw),
                                   static_cast<std::int32_t>(vw), width, height);
        return dst;
    };
    const Plane baseline = runWith(om::kernels::convolution::plain::rows);
    if (!floating) {
        Plane expected;
        if (integerReference(src, width, height, filter.integerHorizontal(), filter.integerVertical(), expected))
            require(baseline == expected, "integer convolution against the direct computation");
    }
    for (int s = 1; s <= static_cast<int>(om::cpu::widest()); ++s)
        if (const auto* rows = om::kernels::convolution::rowsTable.at(om::SampleType::U8, static_cast<om::InstructionSet>(s)))
            require(runWith(*rows) == baseline, "optimised rows against the baseline rows");
    return 0;
}

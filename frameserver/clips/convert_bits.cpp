#include "frameserver/clips/convert_bits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/pixel_format.h"

namespace om::server {

namespace {

// The offset, factor and target offset of a scaled conversion, as floats.
struct Scaling {
    int sourceOffset;
    float factor;
    float targetOffset;
};

Scaling scalingOf(const DepthChange& c, bool chroma)
{
    const int m = c.sourceBits, n = c.targetBits;
    if (chroma) {
        // Around the middle; a full span is (2^bits - 1) / 2 each side, a limited one 112.
        const float sourceSpan = c.fullSource ? static_cast<float>((1 << m) - 1) / 2.0f : static_cast<float>(112 << (m - 8));
        const float targetSpan = c.fullTarget ? static_cast<float>((1 << n) - 1) / 2.0f : static_cast<float>(112 << (n - 8));
        return {1 << (m - 1), targetSpan / sourceSpan, static_cast<float>(1 << (n - 1))};
    }
    const float sourceSpan = c.fullSource ? static_cast<float>((1 << m) - 1) : static_cast<float>(219 << (m - 8));
    const float targetSpan = c.fullTarget ? static_cast<float>((1 << n) - 1) : static_cast<float>(219 << (n - 8));
    return {c.fullSource ? 0 : 16 << (m - 8), targetSpan / sourceSpan, c.fullTarget ? 0.0f : static_cast<float>(16 << (n - 8))};
}

} // namespace

int convertSample(int x, const DepthChange& c, bool chroma)
{
    const int top = (1 << c.targetBits) - 1;
    if (!c.fullSource && !c.fullTarget) {
        if (c.targetBits >= c.sourceBits) return static_cast<std::uint16_t>(x << (c.targetBits - c.sourceBits));
        const int shift = c.sourceBits - c.targetBits;
        return std::min((x + (1 << (shift - 1))) >> shift, top);
    }
    const Scaling s = scalingOf(c, chroma);
    // (x - offset) * factor + (offset' + 0.5) in floats, truncated. The multiply and
    // add are fused, as the frame servers' vector code does them on processors with
    // FMA: rounded once, a value just below a half-way point stays below it.
    const float v = std::fma(static_cast<float>(x - s.sourceOffset), s.factor, s.targetOffset + 0.5f);
    return std::clamp(static_cast<int>(v), 0, top);
}

ConvertBitsClip::ConvertBitsClip(PClip child, const DepthChange& change)
    : child_(std::move(child)), sourceBytes_(change.sourceBits > 8 ? 2 : 1), fullTarget_(change.fullTarget)
{
    vi_ = child_->GetVideoInfo();
    vi_.pixel_type = withBits(vi_, change.targetBits);
    const int entries = sourceBytes_ == 1 ? 256 : 65536;
    luma_.resize(static_cast<std::size_t>(entries));
    chroma_.resize(static_cast<std::size_t>(entries));
    for (int x = 0; x < entries; ++x) {
        luma_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(convertSample(x, change, false));
        chroma_[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(convertSample(x, change, true));
    }
}

PVideoFrame ConvertBitsClip::GetFrame(int n, IScriptEnvironment* env)
{
    const PVideoFrame src = child_->GetFrame(n, env);
    PVideoFrame out = newFrameToOverwrite(env, vi_);
    const int targetBytes = sampleBytesOf(vi_);
    const bool yuv = !vi_.IsPlanarRGB();
    for (int k = 0; k < planeCountOf(vi_); ++k) {
        const std::uint16_t* table = (yuv && k > 0 ? chroma_ : luma_).data();
        const Plane s = readablePlane(*src, k), d = writablePlane(out, k);
        const int width = s.rowBytes / sourceBytes_;
        for (int r = 0; r < s.height; ++r) {
            const BYTE* in = s.data + static_cast<std::ptrdiff_t>(r) * s.pitch;
            BYTE* to = d.data + static_cast<std::ptrdiff_t>(r) * d.pitch;
            for (int x = 0; x < width; ++x) {
                std::uint16_t v = 0;
                if (sourceBytes_ == 1) v = in[x];
                else std::memcpy(&v, in + 2 * x, 2);
                const std::uint16_t o = table[v];
                if (targetBytes == 1) to[x] = static_cast<BYTE>(o);
                else std::memcpy(to + 2 * x, &o, 2);
            }
        }
    }
    // The source frame's properties, with the range the samples now have (0 full, 1 limited).
    copyFrameProperties(*src, *out);
    propertiesOf(*out).set("_ColorRange", std::int64_t{fullTarget_ ? 0 : 1});
    return out;
}

} // namespace om::server

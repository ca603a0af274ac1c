/*
 * Converts the subsampling of a clip's chroma frame by frame while its luma passes through
 * untouched. The constructor takes over the child's description and changes only the pixel type,
 * so every difference in plane size follows from that type. GetFrame copies plane 0, adjusts the
 * frame properties, then either stops (grey target), fills both chroma planes (grey source) or
 * resamples them. Resampling treats the two directions separately, so one may average while the
 * other repeats.
 */
#include "frameserver/clips/convert_chroma.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/env/frame_planes.h"
#include "frameserver/env/frame_properties.h"
#include "frameserver/env/pixel_format.h"

namespace om::server {

namespace {

int sampleAt(const BYTE* row, int x, int bytes)
{
    if (bytes == 1) return row[x];
    std::uint16_t v;
    // memcpy reads the two bytes as one sample without aliasing the byte row as another type.
    std::memcpy(&v, row + 2 * x, 2);
    return v;
}

void put(BYTE* row, int x, int value, int bytes)
{
    if (bytes == 1) {
        row[x] = static_cast<BYTE>(value);
        return;
    }
    const auto v = static_cast<std::uint16_t>(value);
    std::memcpy(row + 2 * x, &v, 2);
}

// Target samples from source samples along one direction: a source shift s and a
// target shift t (log2 of the subsampling); each target sample is the average of
// the 2^(t-s) source samples it covers, or the one source sample covering it.
struct Span {
    int first, count;
};

// Going from shift 0 to 1, target 3 covers sources 6 and 7; going from 1 to 0, target 5 reads
// source 2 alone.
Span spanOf(int target, int sourceShift, int targetShift)
{
    if (targetShift >= sourceShift) return {target << (targetShift - sourceShift), 1 << (targetShift - sourceShift)};
    return {target >> (sourceShift - targetShift), 1};
}

void resample(const Plane& s, const Plane& d, int bytes, int sw, int sh, int tw, int th)
{
    // rowBytes counts bytes, so it is divided to get samples. The horizontal spans are the same
    // for every row and are worked out once.
    const int width = d.rowBytes / bytes;
    std::vector<Span> across(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x) across[static_cast<std::size_t>(x)] = spanOf(x, sw, tw);
    for (int y = 0; y < d.height; ++y) {
        const Span down = spanOf(y, sh, th);
        BYTE* out = d.data + static_cast<std::ptrdiff_t>(y) * d.pitch;
        for (int x = 0; x < width; ++x) {
            const Span a = across[static_cast<std::size_t>(x)];
            int sum = 0;
            for (int r = down.first; r < down.first + down.count; ++r) {
                const BYTE* in = s.data + static_cast<std::ptrdiff_t>(r) * s.pitch;
                for (int c = a.first; c < a.first + a.count; ++c) sum += sampleAt(in, c, bytes);
            }
            const int n = a.count * down.count;
            // Adding n / 2 first rounds halves up: 10, 10, 11, 11 sum to 42, and (42 + 2) / 4
            // gives 11. With n = 1 the sample is unchanged.
            put(out, x, (sum + n / 2) / n, bytes);
        }
    }
}

void copyPlane(const Plane& s, const Plane& d)
{
    // Row by row, because the two pitches may differ.
    for (int r = 0; r < s.height; ++r)
        std::memcpy(d.data + static_cast<std::ptrdiff_t>(r) * d.pitch, s.data + static_cast<std::ptrdiff_t>(r) * s.pitch,
                    static_cast<std::size_t>(s.rowBytes));
}

} // namespace

ConvertChromaClip::ConvertChromaClip(PClip child, int pixelType) : child_(std::move(child))
{
    vi_ = child_->GetVideoInfo();
    vi_.pixel_type = pixelType;
}

PVideoFrame ConvertChromaClip::GetFrame(int n, IScriptEnvironment* env)
{
    const PVideoFrame src = child_->GetFrame(n, env);
    const VideoInfo& from = child_->GetVideoInfo();
    PVideoFrame out = newFrameToOverwrite(env, vi_);
    const int bytes = sampleBytesOf(vi_);
    copyPlane(readablePlane(*src, 0), writablePlane(out, 0));
    // The source frame's properties; the chroma's siting is the new one's: averaged
    // 4:2:0 chroma is centred (1), other subsamplings have none to tell.
    copyFrameProperties(*src, *out);
    FrameProperties& properties = propertiesOf(*out);
    // The copy above brought the source's value along, so it must be erased where it no longer
    // applies.
    if (vi_.SubsamplingLog2W() == 1 && vi_.SubsamplingLog2H() == 1) properties.set("_ChromaLocation", std::int64_t{1});
    else properties.erase("_ChromaLocation");
    if (planeCountOf(vi_) == 1) return out;
    for (int k = 1; k < 3; ++k) {
        const Plane d = writablePlane(out, k);
        // A grey source has no planes 1 and 2 to read; the fill is 128 at 8 bits and 512 at 10.
        if (planeCountOf(from) == 1) fillRows(d, d.rowBytes / bytes, d.height, 1 << (vi_.BitsPerComponent() - 1), bytes);
        else
            resample(readablePlane(*src, k), d, bytes, from.SubsamplingLog2W(), from.SubsamplingLog2H(),
                     vi_.SubsamplingLog2W(), vi_.SubsamplingLog2H());
    }
    return out;
}

} // namespace om::server

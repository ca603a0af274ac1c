/*
 * Holds planar frames of 8 to 16 bits in plain byte vectors and serves them through PlanarHost,
 * the host object that render passes to renderFrame. planarClip builds source frames and bindFor a
 * filter's parameters; the host hands out sources by clamped number, junk-filled new frames and
 * private copies, and exposes raw plane pointers with their pitches. Row padding carries a
 * position-dependent pattern from construction on, which paddingIntact compares later to reveal
 * writes past a row's end. Counters in the host and the frames record new frames and copies.
 */
#include "tests/support/planar_frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace om::test {

namespace {

// Index 0 gives 0x5A and index 1 gives 0x5D; since the value follows the position, padding
// overwritten with bytes from a neighbouring offset is noticed too.
constexpr std::uint8_t paddingByte(std::size_t i) { return static_cast<std::uint8_t>(0x5A ^ (i * 7)); }
constexpr int paddingBytes = 24; // not a multiple of the vector widths

} // namespace

// Leaves width, height and frame count untouched; the caller sets them before building frames,
// because PlanarFrame sizes its planes from the first two.
ClipInfo formatOf(int bits, int shiftX, int shiftY, int planeCount, bool rgb)
{
    ClipInfo c;
    c.bits = bits;
    c.sampleType = bits > 8 ? SampleType::U16 : SampleType::U8;
    c.chromaShiftX = shiftX;
    c.chromaShiftY = shiftY;
    c.planeCount = planeCount;
    c.planarRgb = rgb;
    return c;
}

std::vector<Format> planarFormats()
{
    return {{"8-bit 4:2:0", formatOf(8, 1, 1)},        {"10-bit 4:2:2", formatOf(10, 1, 0)},
            {"12-bit 4:4:4", formatOf(12, 0, 0)},      {"8-bit 4:1:1", formatOf(8, 2, 0)},
            {"14-bit 4:2:0", formatOf(14, 1, 1)},      {"16-bit greyscale", formatOf(16, 0, 0, 1)},
            {"16-bit planar RGB", formatOf(16, 0, 0, 3, true)}};
}

PlanarFrame::PlanarFrame(const ClipInfo& f, std::uint32_t fillBytes) : format(f)
{
    for (int p = 0; p < f.planeCount; ++p) {
        PlaneBuffer& b = planes[p];
        // For a 10-bit 4:2:2 format 16 samples wide, chroma is 16 >> 1 = 8 samples, so 16 bytes,
        // and its pitch is 40.
        b.width = p == 0 ? f.width : f.width >> f.chromaShiftX;
        b.height = p == 0 ? f.height : f.height >> f.chromaShiftY;
        b.pitch = b.width * bytesPerSample() + paddingBytes;
        b.bytes.resize(static_cast<std::size_t>(b.pitch) * b.height);
        for (std::size_t i = 0; i < b.bytes.size(); ++i)
            b.bytes[i] = static_cast<std::size_t>(i % b.pitch) >= static_cast<std::size_t>(b.width * bytesPerSample())
                             ? paddingByte(i)
                             : static_cast<std::uint8_t>(fillBytes >> (8 * (i % 4)));
    }
}

std::int32_t PlanarFrame::at(int plane, int x, int y) const
{
    const PlaneBuffer& b = planes[plane];
    const std::uint8_t* s = b.bytes.data() + static_cast<std::size_t>(y) * b.pitch + x * bytesPerSample();
    if (bytesPerSample() == 1) return *s;
    std::uint16_t v;
    std::memcpy(&v, s, 2);
    return v;
}

void PlanarFrame::set(int plane, int x, int y, std::int32_t v)
{
    PlaneBuffer& b = planes[plane];
    std::uint8_t* s = b.bytes.data() + static_cast<std::size_t>(y) * b.pitch + x * bytesPerSample();
    if (bytesPerSample() == 1) {
        *s = static_cast<std::uint8_t>(v);
    } else {
        const auto u = static_cast<std::uint16_t>(v);
        std::memcpy(s, &u, 2);
    }
}

void PlanarFrame::fill(const std::function<std::int32_t(int, int, int)>& f)
{
    for (int p = 0; p < planeCount(); ++p)
        for (int y = 0; y < planes[p].height; ++y)
            for (int x = 0; x < planes[p].width; ++x) set(p, x, y, f(p, x, y));
}

bool PlanarFrame::paddingIntact() const
{
    for (int p = 0; p < planeCount(); ++p) {
        const PlaneBuffer& b = planes[p];
        for (std::size_t i = 0; i < b.bytes.size(); ++i)
            if (static_cast<int>(i % b.pitch) >= b.width * bytesPerSample() && b.bytes[i] != paddingByte(i))
                return false;
    }
    return true;
}

std::vector<FramePtr> planarClip(const ClipInfo& format, int frames,
                                 const std::function<std::int32_t(int, int, int, int)>& f)
{
    std::vector<FramePtr> out;
    for (int n = 0; n < frames; ++n) {
        auto frame = std::make_shared<PlanarFrame>(format, 0u);
        frame->fill([&](int p, int x, int y) { return f(n, p, x, y); });
        out.push_back(std::move(frame));
    }
    return out;
}

FramePtr PlanarHost::fetch(int clip, int n)
{
    const std::vector<FramePtr>& frames = clips[clip];
    if (frames.empty()) return nullptr;
    // With five frames, n = -2 gives frame 0 and n = 9 gives frame 4.
    return frames[static_cast<std::size_t>(std::clamp(n, 0, static_cast<int>(frames.size()) - 1))];
}

FramePtr PlanarHost::newFrame(const FramePtr* propertySource)
{
    ++newFrames;
    // Good for comparing identity only: the raw pointer does not keep the source frame alive.
    lastPropertySource = propertySource && *propertySource ? propertySource->get() : nullptr;
    // Read as 16-bit samples, this junk exceeds the range of 10-, 12- and 14-bit formats, so an
    // unwritten sample cannot pass for a valid one there.
    return std::make_shared<PlanarFrame>(format, 0xA5C3E187u);
}

void PlanarHost::makeWritable(FramePtr& f)
{
    // Counts on the original before the copy replaces it; the copy inherits that count, hence the
    // reset. Other holders of the original keep its samples unchanged.
    ++f->copiesMade;
    f = std::make_shared<PlanarFrame>(*f);
    f->copiesMade = 0;
}

FramePlanes PlanarHost::writePlanes(const FramePtr& f) const
{
    FramePlanes out;
    if (!f) return out;
    for (int p = 0; p < f->planeCount(); ++p) out.planes[p] = {f->planes[p].bytes.data(), f->planes[p].pitch};
    return out;
}

SourceFramePlanes PlanarHost::readPlanes(const FramePtr& f) const
{
    SourceFramePlanes out;
    if (!f) return out;
    for (int p = 0; p < f->planeCount(); ++p) out.planes[p] = {f->planes[p].bytes.data(), f->planes[p].pitch};
    return out;
}

Parameters bindFor(const Signature& signature, const ClipInfo& clip,
                   const std::vector<std::pair<std::string, Argument>>& named)
{
    Arguments args(signature.size());
    // Every unnamed clip parameter gets the same description; a named clip parameter is filled
    // only through the list below.
    for (std::size_t i = 0; i < signature.size(); ++i)
        if (signature[i].valueRef().type() == ParamType::Clip && signature[i].nameRef().empty())
            args[i] = Argument::ofClip(clip);
    for (const auto& given : named) {
        const auto at = std::find_if(signature.begin(), signature.end(),
                                     [&](const Parameter& p) { return p.nameRef() == given.first; });
        if (at == signature.end()) {
            // Records a test failure but goes on binding, so several unknown names are reported in
            // one run.
            ADD_FAILURE() << "no parameter " << given.first;
            continue;
        }
        args[static_cast<std::size_t>(at - signature.begin())] = given.second;
    }
    return bindArguments(args, signature, [] { return 0; });
}

} // namespace om::test

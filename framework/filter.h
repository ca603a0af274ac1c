#pragma once
// The base of every filter: plane modes, the processing region, the sample type, the
// kernels chosen for each plane when the filter is built, and the per-frame loop over
// Y, U and V.

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

#include "framework/cpu_flags.h"
#include "framework/parameters.h"
#include "framework/plane.h"
#include "framework/sample_scale.h"
#include "kernels/clamp.h"
#include "kernels/fill_copy/fill_copy.h"
#include "kernels/instruction_sets.h"

namespace om {

// One kernel for each of the planes Y, U and V.
template <class Kernel>
using PlaneKernels = std::array<Kernel, 3>;

class Filter {
public:
    explicit Filter(const Parameters& parameters);
    virtual ~Filter() = default;
    Filter(const Filter&) = default;
    Filter& operator=(const Filter&) = default;

    // Called once per frame with the destination's write planes and the sources'
    // read planes (absent sources have null pointers).
    void processPlanes(const FramePlanes& dst, const SourceFramePlanes& src1, const SourceFramePlanes& src2,
                       const SourceFramePlanes& src3);

    // For a new frame, before processPlanes: writes what the frame would otherwise
    // keep from whatever the host had in it, the planes left alone and the samples
    // outside the region, with luma 0 and chroma at its middle (128 at 8 bits), planar
    // RGB 0. The rest processPlanes writes.
    void clearUnwritten(const FramePlanes& dst) const;

    const std::string& errorText() const { return errorText_; }
    CpuFlags cpuFlags() const { return cpuFlags_; }
    SampleType sampleType() const { return sampleType_; }
    // The clip's largest sample, 2^bits - 1: the full mask, what kernels take as `maximum`.
    std::int32_t maximum() const { return clip_.maximum(); }
    // Whether the script gave its sample-valued parameters in the clip's own scale.
    bool clipScale() const { return clipScale_; }
    // The first clip's format: depth, subsampling, planes.
    const ClipInfo& clipFormat() const { return clip_; }
    // The widest instruction set the kernels may use: none but plain code when the
    // flags allow no processor feature, otherwise what the processor runs.
    InstructionSet instructionSetCap() const { return cap_; }
    PlaneMode mode(int plane) const { return modes_[plane]; }
    // The region of plane 0 (Y, or G), 1 (U, or B) or 2 (V, or R), in samples; the
    // chroma regions follow the subsampling, and are empty for greyscale.
    Region region(int plane) const;
    // The whole plane's size, in samples (empty for a plane the format lacks).
    Region planeSize(int plane) const;

    FillKernel fillKernel(int plane) const { return fill_[plane]; }
    CopyKernel copyKernel(int plane) const { return copy_[plane]; }

    // For frames written in place: a plane that would copy the first source already
    // holds it, and the second source becomes the first.
    void rewriteModesForInPlace();
    // Copies from a source the frame layout does not provide become Leave.
    void leaveModesWithoutSource(bool hasFirstSource, bool hasSecondSource);

protected:
    virtual void processY(const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                          const SourcePlane& src3) = 0;
    virtual void processU(const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                          const SourcePlane& src3) = 0;
    virtual void processV(const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                          const SourcePlane& src3) = 0;

    // Each plane's kernel of a family's table: `rule(plane, width)` names the rule for
    // a region that wide (a member pointer or callable as kernels::pick takes it). A
    // plane to process without a kernel for the clip's samples sets the error.
    template <class Implementation, class RuleOf>
    auto pickPerPlane(const kernels::Table<Implementation>& table, RuleOf ruleOf)
        requires std::is_invocable_v<RuleOf, int, std::int32_t>
    {
        using K = decltype(kernels::pick(table, sampleType_, cap_, 0, ruleOf(0, 0)));
        PlaneKernels<K> out{};
        for (int p = 0; p < 3; ++p) {
            const std::int32_t width = region(p).width;
            out[p] = kernels::pick(table, sampleType_, cap_, width, ruleOf(p, width));
            if (!out[p] && p < clip_.planeCount && modes_[p].code == PlaneModeCode::Process) missingKernel();
        }
        return out;
    }
    // The same rule on every plane.
    template <class Implementation, class Rule>
    auto pickPerPlane(const kernels::Table<Implementation>& table, Rule rule)
        requires(!std::is_invocable_v<Rule, int, std::int32_t>)
    {
        return pickPerPlane(table, [rule](int, std::int32_t) { return rule; });
    }

    // Whether the flags give a plane the rules of the optimised kernels (those whose
    // bytes differ, like the paired threshold rule): one of `features` is allowed and
    // the region's width is a multiple of 8.
    bool optimisedRule(int plane, CpuFlags features) const
    {
        return (cpuFlags_ & features) != 0 && region(plane).width % 8 == 0;
    }

    void setError(std::string message) { errorText_ = std::move(message); }
    void missingKernel();

    CpuFlags cpuFlags_ = 0;
    SampleType sampleType_ = SampleType::U8;
    ClipInfo clip_;
    bool clipScale_ = false;
    InstructionSet cap_ = InstructionSet::Plain;
    PlaneMode modes_[3];
    std::int32_t offX = 0, offY = 0;
    std::int32_t chromaOffX = 0, chromaOffY = 0;
    std::int32_t w = 0, h = 0;
    std::int32_t chromaW = 0, chromaH = 0;
    std::int32_t clipWidth = 0, clipHeight = 0;
    std::string errorText_;
    PlaneKernels<FillKernel> fill_{};
    PlaneKernels<CopyKernel> copy_{};
    PlaneKernels<FillKernel> fillWhole_{}; // for rows as wide as the plane
};

// For filters that treat the three planes alike but for the region's size: Derived
// implements `processPlane(int plane, dst, src1, src2, src3, width, height)` (plane 0
// is Y) and the three per-plane operations forward to it.
template <class Derived, class Base = Filter>
class PlaneFilter : public Base {
public:
    using Base::Base;

protected:
    void processY(const Plane& d, const SourcePlane& s1, const SourcePlane& s2, const SourcePlane& s3) override
    {
        static_cast<Derived*>(this)->processPlane(0, d, s1, s2, s3, this->w, this->h);
    }
    void processU(const Plane& d, const SourcePlane& s1, const SourcePlane& s2, const SourcePlane& s3) override
    {
        static_cast<Derived*>(this)->processPlane(1, d, s1, s2, s3, this->chromaW, this->chromaH);
    }
    void processV(const Plane& d, const SourcePlane& s1, const SourcePlane& s2, const SourcePlane& s3) override
    {
        static_cast<Derived*>(this)->processPlane(2, d, s1, s2, s3, this->chromaW, this->chromaH);
    }
};

} // namespace om

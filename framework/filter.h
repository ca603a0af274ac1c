#pragma once
// The base of every filter: plane modes, the processing region, the kernel sets and
// the per-frame loop over Y, U and V.

#include <cstdint>
#include <string>

#include "framework/cpu_flags.h"
#include "framework/kernel_set.h"
#include "framework/parameters.h"
#include "framework/plane.h"
#include "kernels/clamp.h"
#include "kernels/fill_copy/fill_copy.h"

namespace om {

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

    const std::string& errorText() const { return errorText_; }
    CpuFlags cpuFlags() const { return cpuFlags_; }
    PlaneMode mode(int plane) const { return modes_[plane]; }
    // The region of plane 0 (Y), 1 (U) or 2 (V).
    Region region(int plane) const;

    const KernelSet<AnyKernel>& ownKernels() const { return kernels; }
    const KernelSet<FillKernel>& fillVariants() const { return fillKernels; }
    const KernelSet<CopyKernel>& copyVariants() const { return copyKernels; }

    // For frames written in place: a plane that would copy the first source already
    // holds it, and the second source becomes the first.
    void rewriteModesForInPlace();
    // Copies from a source the frame layout does not provide become Leave.
    void leaveModesWithoutSource(bool hasFirstSource, bool hasSecondSource);

protected:
    using Kernel = AnyKernel;

    virtual void processY(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                          const SourcePlane& src3) = 0;
    virtual void processU(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                          const SourcePlane& src3) = 0;
    virtual void processV(Kernel kernel, const Plane& dst, const SourcePlane& src1, const SourcePlane& src2,
                          const SourcePlane& src3) = 0;

    template <class K>
    void addKernel(K kernel, std::int32_t priority, Constraint requirement)
    {
        kernels.add(eraseKernel(kernel), priority, requirement);
    }
    void setError(std::string message) { errorText_ = std::move(message); }

    CpuFlags cpuFlags_ = 0;
    PlaneMode modes_[3];
    std::int32_t offX = 0, offY = 0;
    std::int32_t chromaOffX = 0, chromaOffY = 0;
    std::int32_t w = 0, h = 0;
    std::int32_t chromaW = 0, chromaH = 0;
    std::int32_t clipWidth = 0, clipHeight = 0;
    std::string errorText_;
    KernelSet<AnyKernel> kernels;
    KernelSet<FillKernel> fillKernels;
    KernelSet<CopyKernel> copyKernels;
};

// For filters that treat the three planes alike but for the region's size: Derived
// implements `processPlane(int plane, Kernel, dst, src1, src2, src3, width, height)`
// (plane 0 is Y) and the three per-plane operations forward to it.
template <class Derived, class Base = Filter>
class PlaneFilter : public Base {
public:
    using Base::Base;

protected:
    using Kernel = AnyKernel;

    void processY(Kernel k, const Plane& d, const SourcePlane& s1, const SourcePlane& s2,
                  const SourcePlane& s3) override
    {
        static_cast<Derived*>(this)->processPlane(0, k, d, s1, s2, s3, this->w, this->h);
    }
    void processU(Kernel k, const Plane& d, const SourcePlane& s1, const SourcePlane& s2,
                  const SourcePlane& s3) override
    {
        static_cast<Derived*>(this)->processPlane(1, k, d, s1, s2, s3, this->chromaW, this->chromaH);
    }
    void processV(Kernel k, const Plane& d, const SourcePlane& s1, const SourcePlane& s2,
                  const SourcePlane& s3) override
    {
        static_cast<Derived*>(this)->processPlane(2, k, d, s1, s2, s3, this->chromaW, this->chromaH);
    }
};

} // namespace om

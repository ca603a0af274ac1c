#pragma once
// Kernel variants and the choice among them by processor features, region size and
// destination alignment.

#include <cstdint>
#include <vector>

#include "framework/cpu_flags.h"

namespace om {

// The largest power of two up to 32 that divides n, minus one.
constexpr std::int32_t alignmentClass(std::int64_t n)
{
    const std::uint32_t low = static_cast<std::uint32_t>(n) & 31u;
    if (low == 0) return 31;
    std::int32_t c = 0;
    for (std::uint32_t bit = 1; (low & bit) == 0; bit <<= 1) c = c * 2 + 1;
    return c;
}

// Serves as a variant's requirement (features needed, width, height, pointer and
// pitch multiples) and as the query describing actual data (instance flags, region
// size, destination pointer and pitch).
struct Constraint {
    std::int32_t cpu = 0;
    std::int32_t widthClass = 0;
    std::int32_t heightClass = 0;
    std::int32_t pointerClass = 0;

    static constexpr Constraint make(CpuFlags cpu, std::int64_t width, std::int64_t height, std::int64_t pointer,
                                     std::int64_t pitch)
    {
        return {static_cast<std::int32_t>(cpu), alignmentClass(width), alignmentClass(height),
                alignmentClass(pointer | pitch)};
    }
    static Constraint query(CpuFlags cpu, std::int32_t width, std::int32_t height, const void* pointer,
                            std::int32_t pitch)
    {
        return make(cpu, width, height, static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(pointer)), pitch);
    }
    // A requirement of features and a width multiple only.
    static constexpr Constraint requirement(CpuFlags cpu, std::int32_t widthMultiple = 1)
    {
        return make(cpu, widthMultiple, 1, 1, 1);
    }
};

constexpr bool accepts(const Constraint& requirement, const Constraint& query)
{
    return (requirement.cpu & ~query.cpu) == 0 && query.widthClass >= requirement.widthClass &&
           query.heightClass >= requirement.heightClass && query.pointerClass >= requirement.pointerClass;
}

template <class Kernel>
struct KernelVariant {
    Kernel kernel = nullptr;
    std::int32_t priority = 0;
    Constraint constraint;
};

template <class Kernel>
class KernelSet {
public:
    void add(Kernel kernel, std::int32_t priority, Constraint constraint)
    {
        variants_.push_back({kernel, priority, constraint});
    }
    void add(const KernelVariant<Kernel>& variant) { variants_.push_back(variant); }

    // The highest-priority variant that accepts the query; the first added among
    // equals; null when none does.
    Kernel pick(const Constraint& query) const
    {
        const KernelVariant<Kernel>* v = pickVariant(query);
        return v ? v->kernel : nullptr;
    }
    // The chosen variant itself (tests and benchmarks report its priority).
    const KernelVariant<Kernel>* pickVariant(const Constraint& query) const
    {
        const KernelVariant<Kernel>* best = nullptr;
        std::int32_t bestPriority = -1;
        for (const KernelVariant<Kernel>& v : variants_) {
            if (v.priority > bestPriority && accepts(v.constraint, query)) {
                best = &v;
                bestPriority = v.priority;
            }
        }
        return best;
    }

    const std::vector<KernelVariant<Kernel>>& variants() const { return variants_; }
    bool empty() const { return variants_.empty(); }

private:
    std::vector<KernelVariant<Kernel>> variants_;
};

// A filter's own kernels have a signature of the filter's choosing; the base holds
// them type-erased and the filter casts back to its kernel type.
using AnyKernel = void (*)();

template <class Kernel>
AnyKernel eraseKernel(Kernel k)
{
    return reinterpret_cast<AnyKernel>(k);
}

template <class Kernel>
Kernel kernelAs(AnyKernel k)
{
    return reinterpret_cast<Kernel>(k);
}

} // namespace om

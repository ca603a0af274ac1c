#pragma once
// The threshold rules on vectors of magnitudes, shared by the edge and motion kernels
// (kernels/map_thresholds.h has the rules on one sample), for 8-bit and 16-bit lanes.
// Internal linkage.

#include <cstdint>

#include "kernels/clamp.h"

namespace om::kernels {
namespace {

// The optimised threshold rule: 255 where both thresholds are exceeded, m where exactly
// one is, 0 where none is; that is 255 above the larger threshold, m above the smaller
// one only. The comparisons are signed, so m and the thresholds carry a 0x80 bias.
template <class V>
struct OptimisedThresholds {
    OptimisedThresholds(std::int32_t t1, std::int32_t t2)
    {
        const std::int32_t a = clampByte(t1), b = clampByte(t2);
        lower = V::set8(static_cast<std::uint8_t>((a < b ? a : b) ^ 0x80));
        upper = V::set8(static_cast<std::uint8_t>((a < b ? b : a) ^ 0x80));
        bias = V::set8(0x80);
    }
    typename V::Vec operator()(typename V::Vec m) const
    {
        const auto biased = V::xor_(m, bias);
        return V::or_(V::and_(m, V::cmpgt8(biased, lower)), V::cmpgt8(biased, upper));
    }
    typename V::Vec lower, upper, bias;
};

// The plain kernels' threshold rule: 0 at or below t1, else 255 above t2, else m; as
// masks, (m > t1) & (m | (m > t2)).
template <class V>
struct PlainThresholds {
    PlainThresholds(std::int32_t t1, std::int32_t t2)
    {
        lower = V::set8(static_cast<std::uint8_t>(clampByte(t1) ^ 0x80));
        upper = V::set8(static_cast<std::uint8_t>(clampByte(t2) ^ 0x80));
        bias = V::set8(0x80);
    }
    typename V::Vec operator()(typename V::Vec m) const
    {
        const auto biased = V::xor_(m, bias);
        return V::and_(V::cmpgt8(biased, lower), V::or_(m, V::cmpgt8(biased, upper)));
    }
    typename V::Vec lower, upper, bias;
};

// The optimised rule on 16-bit magnitudes, with the depth's full mask: above the
// larger threshold (so above both) gives `full`, above the smaller one only the
// magnitude, neither 0. The comparisons are signed, on the magnitude and the
// thresholds moved down by 2^15 (x XOR 0x8000); a caller that has the moved magnitude
// already passes it. Thresholds are clamped into 0..65535.
template <class V>
struct OptimisedThresholds16 {
    using Vec = typename V::Vec;
    OptimisedThresholds16(std::int32_t t1, std::int32_t t2, std::int32_t maximum)
    {
        const std::int32_t a = clampSample(t1, SampleType::U16), b = clampSample(t2, SampleType::U16);
        lower = V::set16(static_cast<std::int16_t>((a < b ? a : b) ^ 0x8000));
        upper = V::set16(static_cast<std::int16_t>((a < b ? b : a) ^ 0x8000));
        full = V::set16(static_cast<std::int16_t>(maximum));
        bias = V::set16(static_cast<std::int16_t>(0x8000));
    }
    Vec moved(Vec m) const { return V::xor_(m, bias); }
    Vec operator()(Vec m, Vec mMoved) const
    {
        return V::select(V::cmpgt16(mMoved, upper), full, V::and_(V::cmpgt16(mMoved, lower), m));
    }
    Vec operator()(Vec m) const { return (*this)(m, moved(m)); }
    Vec lower, upper, full, bias;
};

// The plain kernels' rule on 16-bit magnitudes: 0 at or below t1, else `full` above
// t2, else the magnitude; compared as OptimisedThresholds16 compares.
template <class V>
struct PlainThresholds16 {
    using Vec = typename V::Vec;
    PlainThresholds16(std::int32_t t1, std::int32_t t2, std::int32_t maximum)
    {
        lower = V::set16(static_cast<std::int16_t>(clampSample(t1, SampleType::U16) ^ 0x8000));
        upper = V::set16(static_cast<std::int16_t>(clampSample(t2, SampleType::U16) ^ 0x8000));
        full = V::set16(static_cast<std::int16_t>(maximum));
        bias = V::set16(static_cast<std::int16_t>(0x8000));
    }
    Vec moved(Vec m) const { return V::xor_(m, bias); }
    Vec operator()(Vec m, Vec mMoved) const
    {
        return V::and_(V::cmpgt16(mMoved, lower), V::select(V::cmpgt16(mMoved, upper), full, m));
    }
    Vec operator()(Vec m) const { return (*this)(m, moved(m)); }
    Vec lower, upper, full, bias;
};

} // namespace
} // namespace om::kernels

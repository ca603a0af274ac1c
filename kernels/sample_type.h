#pragma once
// What a plane's samples are and which instruction sets a kernel may be built for:
// the two keys, beside the rule, of every kernel table (instruction_sets.h).

#include <cstdint>

namespace om {

// 8-bit samples, or 16-bit samples (of 9 to 16 significant bits) in native byte order.
enum class SampleType : std::uint8_t { U8, U16 };
inline constexpr int sampleTypeCount = 2;

constexpr std::int32_t sampleBytes(SampleType t) { return t == SampleType::U8 ? 1 : 2; }
// The largest sample value of a type: fills and thresholds are clamped to it.
constexpr std::int32_t sampleMax(SampleType t) { return t == SampleType::U8 ? 255 : 65535; }

// Ordered: each set runs everything built for the ones before it.
enum class InstructionSet : std::uint8_t { Plain, Sse2, Avx2 };
inline constexpr int instructionSetCount = 3;

constexpr const char* nameOf(InstructionSet s)
{
    return s == InstructionSet::Plain ? "plain" : s == InstructionSet::Sse2 ? "sse2" : "avx2";
}

} // namespace om

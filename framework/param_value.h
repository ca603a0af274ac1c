#pragma once
// Typed parameter values and declared parameters.

#include <cstdint>
#include <string>

#include "kernels/sample_type.h"

namespace om {

enum class ParamType : std::int32_t {
    Int = 0,
    Float = 1,
    String = 2,
    Bool = 3,
    Clip = 4,
    PlaneMode = 5,
    Undefined = 6,
};

// What a clip value carries of its clip; -1 everywhere when no clip is known.
struct ClipInfo {
    std::int32_t width = -1;
    std::int32_t height = -1;
    std::int32_t frameCount = -1;
    SampleType sampleType = SampleType::U8;
    // The format beyond the sample type: significant bits per sample (8 to 16), the
    // chroma subsampling as log2 (1, 1 for 4:2:0; 0, 0 for 4:4:4; 2, 0 for 4:1:1) and
    // the number of planes (3, or 1 for greyscale).
    std::int32_t bits = 8;
    std::int32_t chromaShiftX = 1;
    std::int32_t chromaShiftY = 1;
    std::int32_t planeCount = 3;
    bool planarRgb = false; // planes G, B, R in the places of Y, U, V
    bool operator==(const ClipInfo&) const = default;

    // The largest sample of the depth, 2^bits - 1: the full mask.
    constexpr std::int32_t maximum() const { return (1 << bits) - 1; }
};

enum class PlaneModeCode : std::int32_t {
    Leave = 0,
    Fill = 1,
    CopyFirst = 2,
    Process = 3,
    CopySecond = 4,
};

struct PlaneMode {
    PlaneModeCode code = PlaneModeCode::Leave;
    // In the 8-bit scale as the script gives it; the filter scales it to the clip.
    std::int32_t fillValue = 255;
    bool operator==(const PlaneMode&) const = default;
};

// A script's "Y", "U" or "V" integer as a plane treatment: 1 leave, 2 copy the first
// source, 3 process, 4 copy the second source, anything else fills with the low
// eight bits of its negation.
PlaneMode planeModeFromScript(std::int32_t x);

class ParamValue {
public:
    // Typed-empty: a type with no content and not supplied (positional clips).
    explicit ParamValue(ParamType type = ParamType::Undefined) : type_(type) {}

    static ParamValue ofInt(std::int32_t v);
    static ParamValue ofFloat(double v);
    static ParamValue ofString(std::string v);
    static ParamValue ofBool(bool v);
    static ParamValue ofClip(ClipInfo v);
    static ParamValue ofPlaneMode(PlaneMode v);
    // As the script gave it: intValue() is the script's integer (a fill value in the
    // clip's own scale is its negation).
    static ParamValue ofPlaneMode(PlaneMode v, std::int32_t scriptInteger);
    static ParamValue undefined() { return ParamValue(ParamType::Undefined); }

    ParamType type() const { return type_; }
    bool supplied() const { return supplied_; }
    std::int32_t intValue() const { return intValue_; }
    double floatValue() const { return floatValue_; }
    std::string stringValue() const { return stringValue_; }
    const std::string& stringRef() const { return stringValue_; }
    bool boolValue() const { return boolValue_; }
    PlaneMode planeMode() const { return planeMode_; }
    ClipInfo clipInfo() const { return clip_; }

    void setSupplied(bool supplied) { supplied_ = supplied; }

private:
    ParamType type_;
    bool supplied_ = false;
    ClipInfo clip_;
    std::int32_t intValue_ = 0;
    std::string stringValue_;
    bool boolValue_ = false;
    double floatValue_ = 0.0;
    PlaneMode planeMode_;
};

class Parameter {
public:
    Parameter(ParamValue value, std::string name) : value_(std::move(value)), name_(std::move(name)) {}

    ParamValue value() const { return value_; }
    std::string name() const { return name_; }
    const ParamValue& valueRef() const { return value_; }
    const std::string& nameRef() const { return name_; }

private:
    ParamValue value_;
    std::string name_; // empty for a positional clip
};

} // namespace om

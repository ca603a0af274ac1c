/*
 * Builds tagged parameter values and decodes the script's plane-mode integers. Each factory sets
 * the type, fills the one matching field and marks the value as supplied, which lets a filter tell
 * a script's argument from a default.
 */
#include "framework/param_value.h"

namespace om {

PlaneMode planeModeFromScript(std::int32_t x)
{
    switch (x) {
    case 1: return {PlaneModeCode::Leave, 255};
    case 2: return {PlaneModeCode::CopyFirst, 255};
    case 3: return {PlaneModeCode::Process, 255};
    case 4: return {PlaneModeCode::CopySecond, 255};
    // Keeps the low 8 bits of the negation: -128 fills with 128, but -300 with 44.
    default:
        // Unsigned negation: defined for every x, including the most negative.
        return {PlaneModeCode::Fill, static_cast<std::uint8_t>(0u - static_cast<std::uint32_t>(x))};
    }
}

ParamValue ParamValue::ofInt(std::int32_t v)
{
    ParamValue p(ParamType::Int);
    p.intValue_ = v;
    p.supplied_ = true;
    return p;
}

ParamValue ParamValue::ofFloat(double v)
{
    ParamValue p(ParamType::Float);
    p.floatValue_ = v;
    p.supplied_ = true;
    return p;
}

ParamValue ParamValue::ofString(std::string v)
{
    ParamValue p(ParamType::String);
    p.stringValue_ = std::move(v);
    p.supplied_ = true;
    return p;
}

ParamValue ParamValue::ofBool(bool v)
{
    ParamValue p(ParamType::Bool);
    p.boolValue_ = v;
    p.supplied_ = true;
    return p;
}

ParamValue ParamValue::ofClip(ClipInfo v)
{
    ParamValue p(ParamType::Clip);
    p.clip_ = v;
    p.supplied_ = true;
    return p;
}

ParamValue ParamValue::ofPlaneMode(PlaneMode v)
{
    ParamValue p(ParamType::PlaneMode);
    p.planeMode_ = v;
    p.supplied_ = true;
    return p;
}

// Also keeps the script's integer, since the mode holds only a byte: with clip scale, Filter
// negates -512 to 512, where the byte would be 0.
ParamValue ParamValue::ofPlaneMode(PlaneMode v, std::int32_t scriptInteger)
{
    ParamValue p = ofPlaneMode(v);
    p.intValue_ = scriptInteger;
    return p;
}

} // namespace om

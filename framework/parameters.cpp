#include "framework/parameters.h"

#include "base/debug_log.h"
#include "framework/cpu_flags.h"
#include "host/environment.h"

namespace om {

namespace {

ClipInfo clipInfoOf(const AVSValue& v)
{
    if (!v.IsClip()) return {};
    const VideoInfo& vi = v.AsClip()->GetVideoInfo();
    // Only 8-bit formats reach the filters yet (checkClips refuses the others).
    return {vi.width, vi.height, vi.num_frames, SampleType::U8};
}

} // namespace

ParamValue Parameters::get(std::string_view name) const
{
    for (const Parameter& p : ownParameters)
        if (p.nameRef() == name) return p.value();
    return ParamValue::undefined();
}

const AVSValue& argumentAt(const AVSValue& args, int k)
{
    // Past the end a host value would be the array itself; an undefined argument is meant.
    static const AVSValue undefined;
    return k >= 0 && k < args.ArraySize() ? args[k] : undefined;
}

Parameter bindParameter(const Parameter& parameter, const AVSValue& a)
{
    if (!a.Defined()) {
        ParamValue v = parameter.value();
        v.setSupplied(false);
        return Parameter(v, parameter.name());
    }
    ParamValue v;
    switch (parameter.valueRef().type()) {
    case ParamType::Int: v = ParamValue::ofInt(a.AsInt()); break;
    case ParamType::Float: v = ParamValue::ofFloat(a.IsInt() ? a.AsInt() : static_cast<double>(a.AsFloat())); break;
    case ParamType::String: v = ParamValue::ofString(a.AsString() ? a.AsString() : ""); break;
    case ParamType::Bool: v = ParamValue::ofBool(a.AsBool()); break;
    case ParamType::Clip: v = ParamValue::ofClip(clipInfoOf(a)); break;
    case ParamType::PlaneMode:
        v = a.IsInt() ? ParamValue::ofPlaneMode(planeModeFromScript(a.AsInt()))
                      : ParamValue::ofPlaneMode(parameter.valueRef().planeMode());
        break;
    default: v = ParamValue::undefined(); break;
    }
    return Parameter(v, parameter.name());
}

Parameters bindArguments(const AVSValue& args, const Signature& signature, IScriptEnvironment* env)
{
    Parameters out;
    const int n = static_cast<int>(signature.size());
    const int k = n - commonParameterCount;
    for (int i = 0; i < k; ++i) out.ownParameters.push_back(bindParameter(signature[i], argumentAt(args, i)));

    auto common = [&](int position) { return bindParameter(signature[k + position], argumentAt(args, k + position)).value(); };
    out.modeY = common(0);
    out.modeU = common(1);
    out.modeV = common(2);
    out.offX = common(3);
    out.offY = common(4);
    out.w = common(5);
    out.h = common(6);

    struct Feature {
        int position;
        CpuFlags bit;
        int hostBit; // 0: not asked of the host
    };
    static constexpr Feature features[] = {
        {7, CpuMmx, HOST_CPU_MMX},   {8, CpuIsse, HOST_CPU_INTEGER_SSE}, {9, CpuSse2, HOST_CPU_SSE2},
        {10, CpuSse3, 0},            {11, Cpu3dnow, HOST_CPU_3DNOW},     {12, Cpu3dnowExt, HOST_CPU_3DNOW_EXT},
    };
    CpuFlags flags = 0;
    for (const Feature& f : features) {
        if (!common(f.position).boolValue()) continue;
        if (f.hostBit == 0 || (env->GetCPUFlags() & f.hostBit)) flags |= f.bit;
    }
    out.cpuFlags = ParamValue::ofInt(static_cast<std::int32_t>(flags));

    const AVSValue& first = argumentAt(args, 0);
    if (!first.IsClip()) debugLog(0, "First parameter must be a clip\n");
    out.firstClip = clipInfoOf(first);
    return out;
}

} // namespace om

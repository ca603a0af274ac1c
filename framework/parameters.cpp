/*
 * Turns the argument values of a script call into the typed Parameters a filter works from. Host
 * values are first converted to Argument, so the binding rules exist once and the AVSValue
 * overloads only convert and forward. Binding walks the signature by position: the filter's own
 * parameters go into a list searched by name, the common ones at the end into fixed members. The
 * processor switches are then folded into one flag word, and the first argument's clip properties
 * are kept for the filter.
 */
#include "framework/parameters.h"

#include "base/debug_log.h"
#include "framework/clip_check.h"
#include "framework/cpu_flags.h"
#include "host/environment.h"

namespace om {

namespace {

ClipInfo clipInfoOfValue(const AVSValue& v)
{
    return v.IsClip() ? clipInfoOf(v.AsClip()->GetVideoInfo()) : ClipInfo{};
}

// Gives a default Argument outside the array, so a call with fewer arguments than the signature
// binds the rest to their defaults. The static object keeps the returned reference valid.
const Argument& argumentAt(const Arguments& args, int k)
{
    static const Argument undefined;
    return k >= 0 && k < static_cast<int>(args.size()) ? args[static_cast<std::size_t>(k)] : undefined;
}

} // namespace

ParamValue Parameters::get(std::string_view name) const
{
    // The first match wins. Common parameters are not in this list, so asking for "offX" gives
    // Undefined unless the filter declares its own.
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

Argument argumentOf(const AVSValue& a)
{
    switch (a.Type()) {
    case 'i': return Argument::ofInt(a.AsInt());
    case 'f': return Argument::ofFloat(a.AsFloat());
    case 'b': return Argument::ofBool(a.AsBool());
    case 's': return Argument::ofString(a.AsString());
    case 'c': return Argument::ofClip(clipInfoOfValue(a));
    case 'v': return {};
    // Any other type still counts as given: bindParameter then yields the empty value of the
    // parameter's type, not its default.
    default: return {ArgumentKind::Other, 0, 0.0f, false, nullptr, {}};
    }
}

Parameter bindParameter(const Parameter& parameter, const AVSValue& a)
{
    return bindParameter(parameter, argumentOf(a));
}

Parameters bindArguments(const AVSValue& args, const Signature& signature, IScriptEnvironment* env)
{
    // A value that is not an array is its own only element.
    Arguments converted;
    for (int i = 0; i < args.ArraySize(); ++i) converted.push_back(argumentOf(args[i]));
    return bindArguments(converted, signature, [env] { return env->GetCPUFlags(); });
}

Parameter bindParameter(const Parameter& parameter, const Argument& a)
{
    // The declared value is the default; clearing the mark lets a filter tell it from the same
    // value written in the script.
    if (a.kind == ArgumentKind::Undefined) {
        ParamValue v = parameter.value();
        v.setSupplied(false);
        return Parameter(v, parameter.name());
    }
    // The wrong kind gives the empty value of the parameter's type, as the hosts'
    // own accessors do.
    const bool isInt = a.kind == ArgumentKind::Int;
    ParamValue v;
    switch (parameter.valueRef().type()) {
    case ParamType::Int: v = ParamValue::ofInt(isInt ? a.integer : 0); break;
    case ParamType::Float:
        v = ParamValue::ofFloat(isInt ? a.integer : a.kind == ArgumentKind::Float ? static_cast<double>(a.floating) : 0.0);
        break;
    // The null test matters because a std::string must not be built from a null pointer.
    case ParamType::String: v = ParamValue::ofString(a.kind == ArgumentKind::String && a.text ? a.text : ""); break;
    case ParamType::Bool: v = ParamValue::ofBool(a.kind == ArgumentKind::Bool && a.boolean); break;
    case ParamType::Clip: v = ParamValue::ofClip(a.kind == ArgumentKind::Clip ? a.clip : ClipInfo{}); break;
    case ParamType::PlaneMode:
        // Both forms are kept: -128 becomes a fill with 128, while intValue() still gives -128. A
        // non-integer falls back to the declared mode, as a plane mode has no natural empty value.
        v = isInt ? ParamValue::ofPlaneMode(planeModeFromScript(a.integer), a.integer)
                  : ParamValue::ofPlaneMode(parameter.valueRef().planeMode());
        break;
    default: v = ParamValue::undefined(); break;
    }
    return Parameter(v, parameter.name());
}

Parameters bindArguments(const Arguments& args, const Signature& signature, int (*hostCpuFlags)(void*), void* host)
{
    Parameters out;
    const int n = static_cast<int>(signature.size());
    // The signature must end with the fourteen common parameters, or the positions below go wrong.
    // With 17 entries k is 3, so common(7) reads entry 10, "mmx".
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
        // A set switch only permits a feature; the host must report it too. The exception is a
        // zero hostBit, where the script's switch alone decides. The test order avoids calling the
        // host when it is not needed.
        if (f.hostBit == 0 || (hostCpuFlags(host) & f.hostBit)) flags |= f.bit;
    }
    out.cpuFlags = ParamValue::ofInt(static_cast<std::int32_t>(flags));
    out.clipScale = common(13).boolValue();

    const Argument& first = argumentAt(args, 0);
    // Binding continues after the message, and firstClip then keeps its -1 sizes.
    if (first.kind != ArgumentKind::Clip) debugLog(0, "First parameter must be a clip\n");
    out.firstClip = first.kind == ArgumentKind::Clip ? first.clip : ClipInfo{};
    return out;
}

} // namespace om

#pragma once
// A filter's own parameters, each declared once: its script name, its default, the
// member it fills and, for integers, what the integer is to the samples (nothing, a
// level or a value: see sample_scale.h), which says how it is clamped and scaled to
// the clip's depth on the way in. The same
// declaration gives the signature (and so the host parameter string) and fills the
// filter from the bound arguments, so a name cannot be spelt two ways.
//
// A filter F provides `static auto declaredParameters()` returning a std::tuple of
// declarations, and calls fillDeclared(*this, parameters) first in its constructor.
// Its positional clips come from its frame layout; `static constexpr PlaneMode
// planeModeDefaults[3]`, where present, replaces the common "Y", "U", "V" defaults.

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>

#include "framework/parameters.h"
#include "framework/sample_scale.h"
#include "framework/signature.h"

namespace om {

template <class Owner>
struct IntegerParameter {
    const char* name;
    std::int32_t fallback;
    std::int32_t Owner::*member;
    SampleKind kind; // None: taken as given

    Parameter declaration() const { return Parameter(ParamValue::ofInt(fallback), name); }
    void fill(Owner& filter, const Parameters& p) const
    {
        // Defaults keep their 8-bit meaning under "clipscale": only what the script
        // gives is in the clip's own scale.
        const ParamValue v = p.get(name);
        filter.*member = sampleParameter(v.intValue(), kind, p.firstClip.maximum(), p.clipScale && v.supplied());
    }
};

template <class Owner>
struct BooleanParameter {
    const char* name;
    bool fallback;
    bool Owner::*member;

    Parameter declaration() const { return Parameter(ParamValue::ofBool(fallback), name); }
    void fill(Owner& filter, const Parameters& p) const { filter.*member = p.get(name).boolValue(); }
};

template <class Owner>
struct TextParameter {
    const char* name;
    const char* fallback;
    std::string Owner::*member;

    Parameter declaration() const { return Parameter(ParamValue::ofString(fallback), name); }
    void fill(Owner& filter, const Parameters& p) const { filter.*member = p.get(name).stringValue(); }
};

// A text that counts only when the script gives it: the member stays empty otherwise.
template <class Owner>
struct OptionalTextParameter {
    const char* name;
    const char* fallback;
    std::optional<std::string> Owner::*member;

    Parameter declaration() const { return Parameter(ParamValue::ofString(fallback), name); }
    void fill(Owner& filter, const Parameters& p) const
    {
        const ParamValue v = p.get(name);
        if (v.supplied()) filter.*member = v.stringValue();
        else (filter.*member).reset();
    }
};

// An integer taken as given (a count, a coefficient).
template <class Owner>
constexpr IntegerParameter<Owner> integerParameter(const char* name, std::int32_t fallback,
                                                   std::int32_t Owner::*member)
{
    return {name, fallback, member, SampleKind::None};
}

// A level samples are compared with ("above t"): 0..255, the top of its step deeper.
template <class Owner>
constexpr IntegerParameter<Owner> levelParameter(const char* name, std::int32_t fallback, std::int32_t Owner::*member)
{
    return {name, fallback, member, SampleKind::Level};
}

// A sample value or a distance between samples: 0..255, times maximum / 255 deeper.
template <class Owner>
constexpr IntegerParameter<Owner> valueParameter(const char* name, std::int32_t fallback, std::int32_t Owner::*member)
{
    return {name, fallback, member, SampleKind::Value};
}

template <class Owner>
constexpr BooleanParameter<Owner> booleanParameter(const char* name, bool fallback, bool Owner::*member)
{
    return {name, fallback, member};
}

template <class Owner>
constexpr TextParameter<Owner> textParameter(const char* name, const char* fallback, std::string Owner::*member)
{
    return {name, fallback, member};
}

template <class Owner>
constexpr OptionalTextParameter<Owner> optionalTextParameter(const char* name, const char* fallback,
                                                             std::optional<std::string> Owner::*member)
{
    return {name, fallback, member};
}

// How many positional clips F's frame layout reads: the clips come first, in order.
template <class F>
constexpr int positionalClipCount()
{
    int count = 0;
    while (count < 3 && F::layout.usesClip(count)) ++count;
    return count;
}

// The positional clips, the declared parameters in order, then the common block.
template <class F>
Signature declaredSignature()
{
    Signature s;
    for (int i = 0; i < positionalClipCount<F>(); ++i) s.push_back(positionalClip());
    std::apply([&](const auto&... d) { (s.push_back(d.declaration()), ...); }, F::declaredParameters());
    if constexpr (requires { F::planeModeDefaults; })
        appendCommonParameters(s, F::planeModeDefaults[0], F::planeModeDefaults[1], F::planeModeDefaults[2]);
    else
        appendCommonParameters(s);
    return s;
}

// Every declared member of `filter` from the bound arguments (their defaults where the
// script left them out).
template <class F>
void fillDeclared(F& filter, const Parameters& p)
{
    std::apply([&](const auto&... d) { (d.fill(filter, p), ...); }, F::declaredParameters());
}

} // namespace om

/*
 * Builds the part of a signature that filters share and renders a whole signature as the host's
 * parameter string. The same Signature later drives bindArguments, so the order of entries here
 * fixes both what the host accepts and which argument lands in which parameter.
 */
#include "framework/signature.h"

#include "base/debug_log.h"

namespace om {

void appendCommonParameters(Signature& signature, PlaneMode y, PlaneMode u, PlaneMode v)
{
    // Plane-mode defaults are stored already converted, and count as not supplied.
    auto mode = [](PlaneMode m) {
        ParamValue p = ParamValue::ofPlaneMode(m);
        p.setSupplied(false);
        return p;
    };
    auto integer = [](std::int32_t i) {
        ParamValue p = ParamValue::ofInt(i);
        p.setSupplied(false);
        return p;
    };
    auto flag = [](bool b) {
        ParamValue p = ParamValue::ofBool(b);
        p.setSupplied(false);
        return p;
    };
    // bindArguments reads these by offset from the first, "Y" being 0 and "clipscale" 13. A change
    // of order or number must be matched there and in commonParameterCount.
    signature.emplace_back(mode(y), "Y");
    signature.emplace_back(mode(u), "U");
    signature.emplace_back(mode(v), "V");
    signature.emplace_back(integer(0), "offX");
    signature.emplace_back(integer(0), "offY");
    signature.emplace_back(integer(-1), "w");
    signature.emplace_back(integer(-1), "h");
    signature.emplace_back(flag(true), "mmx");
    signature.emplace_back(flag(true), "isse");
    signature.emplace_back(flag(true), "sse2");
    // Off by default, unlike the other processor switches: binding does not check this one against
    // the host's flags, so it takes effect only when the script asks for it.
    signature.emplace_back(flag(false), "sse3");
    signature.emplace_back(flag(true), "d3now");
    signature.emplace_back(flag(true), "d3now2");
    signature.emplace_back(flag(false), "clipscale");
}

std::string hostParamString(const Signature& signature)
{
    std::string out;
    for (const Parameter& p : signature) {
        const char* letter = nullptr;
        switch (p.valueRef().type()) {
        case ParamType::Int:
        // A plane mode travels as a plain integer and becomes a PlaneMode only when bound.
        case ParamType::PlaneMode: letter = "i"; break;
        case ParamType::Float: letter = "f"; break;
        case ParamType::String: letter = "s"; break;
        case ParamType::Bool: letter = "b"; break;
        case ParamType::Clip: letter = "c"; break;
        default: break;
        }
        if (!letter) {
            debugLog(0, "unvalid parameter type : %i", static_cast<int>(p.valueRef().type()));
            continue;
        }
        // Brackets mark a named, optional argument; an unnamed one is just its letter. A
        // positional clip followed by an Int called "upper" gives "c[upper]i".
        if (!p.nameRef().empty()) out += "[" + p.nameRef() + "]";
        out += letter;
    }
    return out;
}

Parameter positionalClip()
{
    // Built from the type alone, so it is not marked as supplied, and the empty name makes
    // hostParamString write a bare "c".
    return Parameter(ParamValue(ParamType::Clip), "");
}

} // namespace om

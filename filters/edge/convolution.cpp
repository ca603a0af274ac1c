/*
 * Reads two coefficient lists and applies them to each plane as a separable convolution. The
 * constructor parses both texts, chooses integer or floating-point arithmetic for the pair, and
 * prepares the lists and kernels for that choice and the sample type. processPlane branches on the
 * same two conditions, so both functions must change together. If a list is empty, the constructor
 * records an error and returns before any kernel is chosen.
 */
#include "filters/edge/convolution.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "expression/tokenizer.h"

namespace om {

namespace {

// ---- coefficient lists -----------------------------------------------------------

std::vector<double> coefficientValues(const std::string& text)
{
    // The operator words are in force here, so "pi" is a valid coefficient, and an operator word
    // counts as its result on zeros, which for "/" is not-a-number.
    Tokenizer tokenizer = makeOperatorTokenizer();
    tokenizer.split(text, " ");
    std::vector<double> values;
    values.reserve(tokenizer.tokens().size());
    for (const Token& t : tokenizer.tokens()) values.push_back(tokenValue(t));
    return values;
}

// Rounded half up; limited to the 32-bit range, and not-a-number reads as 0.
std::int32_t integerCoefficient(double value)
{
    if (std::isnan(value)) return 0;
    // floor sends halves upward for negative values too: 2.5 gives 3 and -2.5 gives -2. The limits
    // are tested on the double, before the cast, because converting an out-of-range value is
    // undefined; infinities end at the limits as well.
    const double r = std::floor(value + 0.5);
    if (r >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

} // namespace

Convolution::Convolution(const Parameters& parameters) : PlaneFilter(parameters)
{
    fillDeclared(*this, parameters);
    const std::string& horizontal = horizontalText;
    const std::string& vertical = verticalText;
    const std::vector<double> hv = coefficientValues(horizontal), vv = coefficientValues(vertical);
    for (const auto& [values, name] : {std::pair{&hv, "horizontal"}, {&vv, "vertical"}}) {
        if (values->empty()) {
            setError(std::string("om_convolution : \"") + name +
                     "\" has no coefficients; give one or more numbers separated by spaces, such as \"1 2 1\"");
            return;
        }
    }
    hcount = static_cast<std::int32_t>(hv.size());
    vcount = static_cast<std::int32_t>(vv.size());
    // A "." in either text switches both lists to floating point. The text decides, not the
    // values: "pi" has no dot, so on its own it stays in integer mode and is rounded to 3.
    floatingPoint_ = horizontal.find('.') != std::string::npos || vertical.find('.') != std::string::npos;
    // 16-bit samples have whole-plane kernels of their own; 8-bit ones share row operations.
    using kernels::Convolution16Implementation;
    if (sampleType_ == SampleType::U16) {
        if (floatingPoint_) float16_ = pickPerPlane(kernels::convolution16Table, &Convolution16Implementation::floating);
        else int16_ = pickPerPlane(kernels::convolution16Table, &Convolution16Implementation::integer);
    } else {
        rows_ = kernels::implementationFor(kernels::convolution::rowsTable, sampleType_, cap_);
    }
    if (floatingPoint_) {
        for (double c : hv) floatH.push_back(floatCoefficient(c));
        for (double c : vv) floatV.push_back(floatCoefficient(c));
        // The plan is built from the finished lists and counts, so it comes after them. The 16-bit
        // kernels take no plan, and rows_ is still null for them.
        if (rows_) floatPlan = floatConvolutionPlan(floatH.data(), floatV.data(), hcount, vcount);
    } else {
        for (double c : hv) intH.push_back(integerCoefficient(c));
        for (double c : vv) intV.push_back(integerCoefficient(c));
    }
}

void Convolution::processPlane(int plane, const Plane& dst, const SourcePlane& src, const SourcePlane&,
                               const SourcePlane&, std::int32_t width, std::int32_t height)
{
    if (sampleType_ == SampleType::U16) {
        if (floatingPoint_)
            float16_[plane](dst.pointer, dst.pitch, src.pointer, src.pitch, floatH.data(), floatV.data(), hcount,
                            vcount, width, height, maximum());
        else
            int16_[plane](dst.pointer, dst.pitch, src.pointer, src.pitch, intH.data(), intV.data(), hcount, vcount,
                          width, height, maximum());
        return;
    }
    // rows_ is set only for sample types other than U16, which is why the U16 branch has to return
    // before this point.
    if (floatingPoint_)
        convolutionFloatWith(*rows_, dst.pointer, dst.pitch, src.pointer, src.pitch, floatH.data(), floatV.data(),
                             hcount, vcount, width, height, floatPlan);
    else
        convolutionIntWith(*rows_, dst.pointer, dst.pitch, src.pointer, src.pitch, intH.data(), intV.data(), hcount,
                           vcount, width, height);
}

} // namespace om

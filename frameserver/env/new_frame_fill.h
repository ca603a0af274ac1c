#pragma once
// Which planes of a new frame the host fills before a filter gets it.
//
// A filter that writes a new frame leaves some of it unwritten: a plane it is told to
// leave, the samples outside its region. The host fills those planes (luma 0, chroma
// 128) so that the output is the same on every run and with any number of threads,
// and skips the planes the filter is known to write, which keeps the cost away from
// the usual case. What is known comes from the script call being served: the
// call's fill rule is in force on the calling thread while its frame is made.

#include <optional>
#include <vector>

#include "frameserver/env/param_string.h"

namespace om::server {

struct FillRule {
    bool planes[3] = {true, true, true}; // Y, U, V
};

// The rule for a call of a filter with the common parameters ("Y", "U", "V",
// "offX", "offY", "w", "h") from its bound arguments: a plane is left to the host
// when the filter leaves it (1), may leave it (4: no second clip to copy from) or
// works on part of it only. Empty for functions without those parameters.
std::optional<FillRule> fillRuleOf(const std::vector<ParamDecl>& declared, const AVSValue& args);

// The rule of the call whose frame this thread is making; null when unknown (fill all).
const FillRule* currentFillRule();

class FillRuleScope {
public:
    explicit FillRuleScope(const FillRule* rule);
    ~FillRuleScope();
    FillRuleScope(const FillRuleScope&) = delete;
    FillRuleScope& operator=(const FillRuleScope&) = delete;

private:
    const FillRule* previous_;
};

} // namespace om::server

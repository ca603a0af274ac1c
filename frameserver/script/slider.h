#pragma once
// Slider(name, default, min, max, step): a value the script lets its user tune. It is
// the default, or what --arg gave the name (checked against the range), so a script
// renders the same everywhere; `ombrel preview` draws a slider for each one declared.

#include <string>
#include <vector>

#include "frameserver/env/environment.h"

namespace om::server {

struct SliderDecl {
    std::string name;
    bool integer = true; // default, min, max (and step) all whole numbers
    double value = 0;    // what the script received
    double initial = 0, min = 0, max = 0, step = 1;
};

// Where the built-in finds --arg values and records what it declared.
class SliderHost {
public:
    virtual ~SliderHost() = default;
    virtual const AVSValue* argument(const std::string& name) const = 0;
    virtual void declareSlider(const SliderDecl& slider) = 0;
};

void registerSlider(Environment& env, SliderHost& host);

// The value's text for a script or --arg: integers as they are, numbers in the
// shortest form that reads back as the same float, always with a point or an exponent.
std::string sliderValueText(const SliderDecl& slider, double value);
// A slider's bound or step as text, in the same shortest form.
std::string sliderNumberText(double value);

} // namespace om::server

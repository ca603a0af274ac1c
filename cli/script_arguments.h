#pragma once
// --arg name=value as a script value, for every command that runs a script.

#include <string>

#include "frameserver/env/environment.h"

namespace om::cli {

// A whole number, a number, true or false by its form, else a string ("..." forces a string).
AVSValue argumentValue(const std::string& text, server::Environment& env);

} // namespace om::cli

#pragma once
// `ombrel functions NAME`: a function's parameters in words and the page of the
// documentation that tells what they mean and their defaults.

#include <string>

#include "frameserver/env/environment.h"

namespace om::cli {

// The documentation page of a function ("docs/edge-motion.md"), empty when there is none.
std::string documentationPage(const std::string& function);

// Several lines ending in '\n'.
std::string describeFunction(const server::FunctionEntry& function);

} // namespace om::cli

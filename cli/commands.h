#pragma once
// The commands of ombrel. Each returns the exit status and throws std::exception
// (with a one-line reason) on failure.

#include "cli/options.h"

namespace om::cli {

int renderCommand(const Options& options);
int infoCommand(const Options& options);
int benchCommand(const Options& options);
int statsCommand(const Options& options);
int functionsCommand(const Options& options);

} // namespace om::cli

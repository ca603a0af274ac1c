#pragma once
// ombrel preview: a page on 127.0.0.1 to tune a script's sliders by eye.

#include "cli/options.h"

namespace om::cli {

// Serves until SIGINT, SIGTERM or SIGHUP; returns the exit status.
int previewCommand(const Options& options);

} // namespace om::cli

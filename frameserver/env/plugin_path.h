#pragma once
// Where the host program finds its plugin.

#include <string>

namespace om::server {

// The plugin's file (om_ombrel.so): the file or folders named by $OMBREL_PLUGIN_PATH
// (separated by ':'), else beside the program, else in its ../lib/ombrel/. The first
// place that holds the file wins; when none does, the path beside the program
// (loading it then says what is missing).
std::string defaultPluginPath();

} // namespace om::server

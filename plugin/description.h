#pragma once
// What every entry point returns to its host.

namespace om {

inline constexpr const char* pluginDescription = "Ombrel: a set of tools to work with masks";

} // namespace om

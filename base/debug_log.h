#pragma once
// Level-gated diagnostics: errors at level 0, information at level 2.

namespace om {

// Messages of a level at most this threshold are written; nothing changes it.
inline constexpr int debugLevel = 3;

// Receives each formatted message. The default writes it to standard error
// (OutputDebugStringA on Windows); on other systems it writes information (levels
// above 0) only when the environment variable named here is set to something other
// than "" or "0".
inline constexpr const char* informationVariable = "OMBREL_VERBOSE";
using DebugSink = void (*)(const char* message);

// printf-style; the message is formatted into a 1024-byte buffer and cut there.
void debugLog(int level, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// Replaces the sink (tests capture messages); returns the previous one.
DebugSink setDebugSink(DebugSink sink);

} // namespace om

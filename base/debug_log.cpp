#include "base/debug_log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace om {

namespace {

void writeToSystemDebugOutput(const char* message)
{
#if defined(_WIN32)
    OutputDebugStringA(message);
#else
    // One write per message so that lines from several threads do not interleave.
    char line[1026];
    std::size_t n = std::strlen(message);
    std::memcpy(line, message, n);
    if (n == 0 || line[n - 1] != '\n') line[n++] = '\n';
    std::fwrite(line, 1, n, stderr);
#endif
}

std::atomic<DebugSink> currentSink{&writeToSystemDebugOutput};

// Standard error belongs to the program hosting the plugin (an encoder's progress, a
// player's console), so information reaches it only when asked for; on Windows the
// debug output is seen only by a listening debugger anyway.
bool informationWanted()
{
#if defined(_WIN32)
    return true;
#else
    const char* v = std::getenv(informationVariable);
    return v && *v && std::strcmp(v, "0") != 0;
#endif
}

} // namespace

void debugLog(int level, const char* format, ...)
{
    if (level > debugLevel) return;
    if (level > 0 && currentSink.load() == &writeToSystemDebugOutput && !informationWanted()) return;
    char buffer[1024];
    va_list args;
    va_start(args, format);
    // vsnprintf never writes past the buffer and always terminates it.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    currentSink.load()(buffer);
}

DebugSink setDebugSink(DebugSink sink)
{
    return currentSink.exchange(sink ? sink : &writeToSystemDebugOutput);
}

} // namespace om

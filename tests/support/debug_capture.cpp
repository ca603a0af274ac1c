/*
 * Routes debug-log messages into one process-wide list, with a mutex held while capturing,
 * searching and clearing. Constructing a DebugCapture installs the sink and empties the list;
 * destroying it restores the earlier sink, so nested captures must end in reverse order.
 */
#include "tests/support/debug_capture.h"

#include <algorithm>
#include <mutex>

namespace om::test {

namespace {

std::mutex mutex;
std::vector<std::string> captured;

void capture(const char* message)
{
    std::lock_guard lock(mutex);
    captured.emplace_back(message);
}

} // namespace

DebugCapture::DebugCapture() : previous_(setDebugSink(&capture)) { clear(); }

DebugCapture::~DebugCapture() { setDebugSink(previous_); }

const std::vector<std::string>& DebugCapture::messages() const { return captured; }

bool DebugCapture::contains(const std::string& message) const
{
    std::lock_guard lock(mutex);
    return std::find(captured.begin(), captured.end(), message) != captured.end();
}

void DebugCapture::clear()
{
    std::lock_guard lock(mutex);
    captured.clear();
}

} // namespace om::test

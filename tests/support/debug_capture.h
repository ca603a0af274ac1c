/*
 * Scoped capture of the debug sink: the object keeps the previous sink and puts it back on
 * destruction, so copies, which would restore it twice, are deleted.
 */
#pragma once
// Collects debug-log messages while in scope.

#include <string>
#include <vector>

#include "base/debug_log.h"

namespace om::test {

class DebugCapture {
public:
    DebugCapture();
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    const std::vector<std::string>& messages() const;
    bool contains(const std::string& message) const;
    void clear();

private:
    DebugSink previous_;
};

} // namespace om::test

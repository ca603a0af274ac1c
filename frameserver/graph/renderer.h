#pragma once
// Rendering a range of frames, on one thread or several.
//
// With several threads each one owns a graph instance (the script evaluated again)
// and renders runs of consecutive frames with it, so that a filter reading frame
// n - 1 finds it in its own cache. The finished frames are handed on in order on the
// calling thread, and threads never run further ahead of it than a fixed number of
// frames, so memory does not grow with the length of the clip. The frames are the
// same as with one thread.

#include <cstdint>
#include <functional>
#include <vector>

#include "host/clip.h"
#include "host/environment.h"

namespace om::server {

struct RenderResult {
    int frames = 0;          // handed on
    bool streamEnded = false; // a source read from a pipe ended before the range did
    int threads = 0;          // the threads that rendered
    int threadRefusal = 0;    // when fewer threads started than there were graphs: the system's error number
};

class Renderer {
public:
    static constexpr int runLength = 2;

    // How far ahead of the frame being handed on the threads may work; a pipe must
    // keep at least this many frames (plus the previous one) for them.
    static int lookahead(int threads) { return threads <= 1 ? 1 : 2 * threads * runLength; }

    // onFrame(n, frame) is called for first, first + 1, ... in order, on the calling
    // thread; first + count is at most INT_MAX + 1. count may run past the end of a
    // pipe: the render then stops there. When the system refuses some of the threads
    // the render goes on with those it started (or on the calling thread).
    // Errors from a frame (or from onFrame) stop the render and are rethrown once the
    // frames before it have been handed on.
    static RenderResult render(const std::vector<PClip>& instances, int first, std::int64_t count,
                               IScriptEnvironment* env, const std::function<void(int, const PVideoFrame&)>& onFrame);
};

} // namespace om::server

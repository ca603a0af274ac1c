#pragma once
// A stack for signal handlers, one per thread: a handler for a stack overflow cannot
// run on the stack that overflowed.

namespace om::server {

class AlternateSignalStack {
public:
    // Gives the calling thread an alternate signal stack for as long as it runs
    // (freed when the thread ends); does nothing when it has one.
    static void forThisThread();
};

} // namespace om::server

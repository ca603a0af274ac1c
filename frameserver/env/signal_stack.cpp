#include "frameserver/env/signal_stack.h"

#include <signal.h>

#include <memory>

namespace om::server {

namespace {

struct ThreadStack {
    std::unique_ptr<char[]> memory;
    ~ThreadStack()
    {
        if (!memory) return;
        // The stack must not be in use, nor registered, once it is freed.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
    }
};

thread_local ThreadStack threadStack;

} // namespace

void AlternateSignalStack::forThisThread()
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;
    constexpr std::size_t bytes = 64 * 1024;
    threadStack.memory = std::make_unique<char[]>(bytes);
    stack_t s{};
    s.ss_sp = threadStack.memory.get();
    s.ss_size = bytes;
    if (sigaltstack(&s, nullptr) != 0) threadStack.memory.reset();
}

} // namespace om::server

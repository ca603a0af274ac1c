#include "frameserver/graph/renderer.h"

#include <pthread.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <map>
#include <mutex>

#include "frameserver/env/errors.h"
#include "frameserver/env/signal_stack.h"

namespace om::server {

namespace {

// Frame positions are 64-bit here: first + count and the look-ahead window may pass
// INT_MAX, while every frame actually requested is below first + count <= INT_MAX + 1.
using Position = std::int64_t;

RenderResult renderOnOneThread(const PClip& clip, int first, Position count, IScriptEnvironment* env,
                               const std::function<void(int, const PVideoFrame&)>& onFrame)
{
    RenderResult result;
    for (Position n = first; n < first + count; ++n) {
        PVideoFrame f;
        try {
            f = clip->GetFrame(static_cast<int>(n), env);
        } catch (const EndOfStream&) {
            result.streamEnded = true;
            break;
        }
        onFrame(static_cast<int>(n), f);
        ++result.frames;
    }
    return result;
}

class ParallelRender {
public:
    ParallelRender(int first, Position count, int threads) : next_(first), end_(first + count), written_(first)
    {
        limit_ = Renderer::lookahead(threads);
    }

    void work(const PClip& clip, IScriptEnvironment* env)
    {
        for (;;) {
            Position start;
            {
                std::unique_lock lock(mutex_);
                workerWake_.wait(lock, [&] { return next_ >= end_ || next_ - written_ < limit_; });
                if (next_ >= end_) return;
                start = next_;
                next_ = std::min(next_ + Renderer::runLength, end_);
            }
            for (int k = 0; k < Renderer::runLength; ++k) {
                const Position n = start + k;
                PVideoFrame f;
                try {
                    {
                        std::lock_guard lock(mutex_);
                        if (n >= end_) break;
                    }
                    f = clip->GetFrame(static_cast<int>(n), env);
                } catch (const EndOfStream&) {
                    std::lock_guard lock(mutex_);
                    streamEnd_ = std::min(streamEnd_, n);
                    end_ = std::min(end_, n);
                    writerWake_.notify_all();
                    workerWake_.notify_all();
                    break;
                } catch (...) {
                    std::lock_guard lock(mutex_);
                    if (n < errorAt_) {
                        errorAt_ = n;
                        error_ = std::current_exception();
                    }
                    end_ = std::min(end_, n);
                    writerWake_.notify_all();
                    workerWake_.notify_all();
                    break;
                }
                std::lock_guard lock(mutex_);
                done_.emplace(n, std::move(f));
                writerWake_.notify_all();
            }
        }
    }

    // On the calling thread: hands frames on in order.
    RenderResult deliver(const std::function<void(int, const PVideoFrame&)>& onFrame)
    {
        RenderResult result;
        for (Position n = written_;; ++n) {
            PVideoFrame f;
            {
                std::unique_lock lock(mutex_);
                writerWake_.wait(lock, [&] { return n >= end_ || done_.count(n); });
                if (n >= end_) break;
                auto it = done_.find(n);
                f = std::move(it->second);
                done_.erase(it);
            }
            try {
                onFrame(static_cast<int>(n), f);
            } catch (...) {
                stop();
                throw;
            }
            ++result.frames;
            std::lock_guard lock(mutex_);
            written_ = n + 1;
            workerWake_.notify_all();
        }
        std::lock_guard lock(mutex_);
        // A frame that failed after the stream ended was never part of the render.
        if (error_ && errorAt_ == end_) std::rethrow_exception(error_);
        result.streamEnded = streamEnd_ == end_;
        return result;
    }

    void stop()
    {
        // Frames in progress are finished and dropped; no new ones are started.
        std::lock_guard lock(mutex_);
        end_ = std::min(end_, written_);
        workerWake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable workerWake_, writerWake_;
    Position next_;    // first frame no thread has taken
    Position end_;     // one past the last frame to render
    Position written_; // first frame not handed on yet
    Position limit_;
    Position streamEnd_ = INT64_MAX;
    Position errorAt_ = INT64_MAX;
    std::exception_ptr error_;
    std::map<Position, PVideoFrame> done_;
};

// A render thread with a stack of its own size: the default follows the stack limit
// of the process, which may be far too large to start many threads (or too small
// for a deep graph).
class WorkerThread {
public:
    static constexpr std::size_t stackBytes = std::size_t{16} << 20;

    // The error number when the thread could not start, 0 when it runs.
    int start(ParallelRender& state, const PClip& clip, IScriptEnvironment* env)
    {
        state_ = &state;
        clip_ = clip;
        env_ = env;
        pthread_attr_t attributes;
        if (const int e = pthread_attr_init(&attributes)) return e;
        int e = pthread_attr_setstacksize(&attributes, stackBytes);
        if (e == 0) e = pthread_create(&thread_, &attributes, &WorkerThread::run, this);
        pthread_attr_destroy(&attributes);
        started_ = e == 0;
        return e;
    }
    void join()
    {
        if (started_) pthread_join(thread_, nullptr);
        started_ = false;
    }

private:
    static void* run(void* self)
    {
        AlternateSignalStack::forThisThread();
        auto* w = static_cast<WorkerThread*>(self);
        w->state_->work(w->clip_, w->env_);
        return nullptr;
    }

    ParallelRender* state_ = nullptr;
    PClip clip_;
    IScriptEnvironment* env_ = nullptr;
    pthread_t thread_{};
    bool started_ = false;
};

} // namespace

RenderResult Renderer::render(const std::vector<PClip>& instances, int first, std::int64_t count,
                              IScriptEnvironment* env, const std::function<void(int, const PVideoFrame&)>& onFrame)
{
    if (instances.size() <= 1 || count <= 1) {
        RenderResult r = renderOnOneThread(instances.front(), first, count, env, onFrame);
        r.threads = 1;
        return r;
    }

    ParallelRender state(first, count, static_cast<int>(instances.size()));
    std::vector<WorkerThread> workers(instances.size());
    struct Joiner {
        ParallelRender& state;
        std::vector<WorkerThread>& workers;
        ~Joiner()
        {
            state.stop();
            for (WorkerThread& w : workers) w.join();
        }
    } joiner{state, workers};
    // A thread the system refuses (a task limit, no address space for its stack)
    // leaves its frames to the threads that did start.
    int started = 0, refusal = 0;
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const int e = workers[i].start(state, instances[i], env);
        if (e != 0) {
            refusal = e;
            break;
        }
        ++started;
    }
    if (started == 0) {
        RenderResult r = renderOnOneThread(instances.front(), first, count, env, onFrame);
        r.threads = 1;
        r.threadRefusal = refusal;
        return r;
    }
    RenderResult r = state.deliver(onFrame);
    r.threads = started;
    r.threadRefusal = refusal;
    return r;
}

} // namespace om::server

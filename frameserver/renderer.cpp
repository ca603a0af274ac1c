/*
 * Renders a range of frames on the calling thread, or on one thread per clip instance, and hands
 * them on in order either way. Workers take runs of frames from next_ and leave the results in
 * done_; the calling thread takes them out and advances written_, which lets waiting workers go
 * on. mutex_ guards this state and is released while a frame is produced or handed on. The end of
 * the stream, an error and a stop all work by lowering end_, which both sides check.
 */
#include "frameserver/renderer.h"

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <thread>

#include "frameserver/errors.h"

namespace om::host {

namespace {

RenderResult renderOnOneThread(const PClip& clip, int first, int count, IScriptEnvironment* env,
                               const std::function<void(int, const PVideoFrame&)>& onFrame)
{
    RenderResult result;
    for (int i = 0; i < count; ++i) {
        PVideoFrame f;
        try {
            f = clip->GetFrame(first + i, env);
        } catch (const EndOfStream&) {
            result.streamEnded = true;
            break;
        }
        onFrame(first + i, f);
        ++result.frames;
    }
    return result;
}

class ParallelRender {
public:
    ParallelRender(int first, int count, int threads) : next_(first), end_(first + count), written_(first)
    {
        limit_ = Renderer::lookahead(threads);
    }

    void work(const PClip& clip, IScriptEnvironment* env)
    {
        for (;;) {
            int start;
            {
                std::unique_lock lock(mutex_);
                // Only the first frame of a run is held to the window; the rest of the run follows
                // without waiting.
                workerWake_.wait(lock, [&] { return next_ >= end_ || next_ < written_ + limit_; });
                if (next_ >= end_) return;
                start = next_;
                // Compared by subtraction so that next_ + runLength is computed only when it stays
                // within end_.
                next_ = next_ > end_ - Renderer::runLength ? end_ : next_ + Renderer::runLength;
            }
            for (int k = 0; k < Renderer::runLength; ++k) {
                const int n = start + k; // start + k <= end_, which is at most INT_MAX
                PVideoFrame f;
                try {
                    {
                        // end_ may cut the run short or may have dropped since the run was taken.
                        // After the break next_ is at or past end_, so the outer loop returns.
                        std::lock_guard lock(mutex_);
                        if (n >= end_) break;
                    }
                    f = clip->GetFrame(n, env);
                } catch (const EndOfStream&) {
                    std::lock_guard lock(mutex_);
                    streamEnd_ = std::min(streamEnd_, n);
                    // Frames below n that other threads are still producing stay inside the range
                    // and are delivered.
                    end_ = std::min(end_, n);
                    writerWake_.notify_all();
                    workerWake_.notify_all();
                    break;
                } catch (...) {
                    std::lock_guard lock(mutex_);
                    // Threads fail in any order, so the earliest frame's error is kept: if 9 fails
                    // and then 6, the error of 6 stays and end_ becomes 6.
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
        // Read without the lock because only this thread changes written_ once the workers run.
        for (int n = written_;; ++n) {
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
                onFrame(n, f);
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
        // Once everything has been delivered, written_ equals end_ and this changes nothing.
        end_ = std::min(end_, written_);
        workerWake_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable workerWake_, writerWake_;
    int next_;     // first frame no thread has taken
    int end_;      // one past the last frame to render
    int written_;  // first frame not handed on yet
    int limit_;
    int streamEnd_ = INT_MAX;
    int errorAt_ = INT_MAX;
    std::exception_ptr error_;
    std::map<int, PVideoFrame> done_;
};

} // namespace

RenderResult Renderer::render(const std::vector<PClip>& instances, int first, int count, IScriptEnvironment* env,
                              const std::function<void(int, const PVideoFrame&)>& onFrame)
{
    // Both paths need at least one instance.
    if (instances.size() <= 1 || count <= 1) return renderOnOneThread(instances.front(), first, count, env, onFrame);

    ParallelRender state(first, count, static_cast<int>(instances.size()));
    std::vector<std::thread> threads;
    threads.reserve(instances.size());
    for (const PClip& clip : instances) threads.emplace_back([&state, clip, env] { state.work(clip, env); });
    // Declared after state and threads, so it is destroyed before them, also when deliver throws.
    // Stopping comes before joining: a worker waiting for the window would otherwise never wake,
    // and the join would hang.
    struct Joiner {
        ParallelRender& state;
        std::vector<std::thread>& threads;
        ~Joiner()
        {
            state.stop();
            for (std::thread& t : threads) t.join();
        }
    } joiner{state, threads};
    return state.deliver(onFrame);
}

} // namespace om::host

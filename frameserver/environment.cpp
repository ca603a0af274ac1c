/*
 * Implements the script environment on top of a frame pool and a table of functions. AddFunction
 * parses a parameter string once and stores the result; call finds the entry by name, arranges the
 * arguments to match it and runs the function with this environment, through which the function
 * gets frames and reports errors.
 */
#include "frameserver/environment.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "frameserver/cpu_detect.h"
#include "frameserver/new_frame_fill.h"

namespace om::host {

Environment::Environment() : pool_(FramePool::create()), cpuFlags_(detectHostCpuFlags()) {}

int Environment::GetCPUFlags()
{
    return cpuOverride_ ? *cpuOverride_ : cpuFlags_;
}

void Environment::AddFunction(const char* name, const char* params, ApplyFunc apply, void* userData)
{
    // Parsed before the table is touched: should parsing throw, the existing entries stay as they
    // were.
    FunctionEntry e{name, params, apply, userData, parseParamString(params)};
    for (FunctionEntry& existing : functions_) {
        if (existing.name == e.name) {
            existing = std::move(e);
            return;
        }
    }
    functions_.push_back(std::move(e));
}

void Environment::ThrowError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Formatting uses up an argument list, so this measuring pass works on the copy and leaves
    // args for the second pass.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string message(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    if (n > 0) std::vsnprintf(message.data(), message.size() + 1, format, args);
    va_end(args);
    throw HostError(message);
}

PVideoFrame Environment::NewVideoFrame(const VideoInfo& vi, int align)
{
    PVideoFrame f = pool_->newFrame(vi, align);
    if (fillNewFrames_) {
        const FillRule* rule = currentFillRule();
        static constexpr int ids[3] = {PLANAR_Y, PLANAR_U, PLANAR_V};
        // Pitch times height covers the padding at the end of each row as well as the samples.
        for (int p = 0; p < 3; ++p)
            if (!rule || rule->planes[p])
                std::memset(f->GetWritePtr(ids[p]), p == 0 ? 0 : 128,
                            static_cast<std::size_t>(f->GetPitch(ids[p])) * static_cast<std::size_t>(f->GetHeight(ids[p])));
    }
    return f;
}

PVideoFrame newFrameToOverwrite(IScriptEnvironment* env, const VideoInfo& vi)
{
    // Any other environment offers only the interface's own NewVideoFrame.
    if (auto* ours = dynamic_cast<Environment*>(env)) return ours->newFrameToOverwrite(vi);
    return env->NewVideoFrame(vi);
}

bool Environment::MakeWritable(PVideoFrame* frame)
{
    if (!frame || !*frame || (*frame)->IsWritable()) return false;
    // f refers to the shared frame, which *frame keeps alive until the copy is made.
    const VideoFrame& f = **frame;
    VideoInfo vi;
    // Row size in bytes serves as the width because YV12 has one byte per luma sample.
    vi.width = f.GetRowSize(PLANAR_Y);
    vi.height = f.GetHeight(PLANAR_Y);
    vi.pixel_type = PIXEL_TYPE_YV12;
    *frame = pool_->copyOf(f, vi);
    copies_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

// The result points into the vector, so a later AddFunction can invalidate it or change the entry
// behind it.
const FunctionEntry* Environment::find(std::string_view name) const
{
    for (const FunctionEntry& e : functions_)
        if (e.name == name) return &e;
    return nullptr;
}

AVSValue Environment::call(std::string_view name, const std::vector<AVSValue>& positional,
                           const std::vector<std::pair<std::string, AVSValue>>& named)
{
    const FunctionEntry* e = find(name);
    if (!e) throw std::invalid_argument("unknown function " + std::string(name));
    const AVSValue args = buildArguments(e->declared, positional, named);
    return e->apply(args, e->userData, this);
}

} // namespace om::host

/*
 * Carries out what plugins and the script evaluator ask of the environment. Functions are kept in
 * a table with their parameter strings already parsed; Invoke and call look one up, fit the
 * arguments to its declaration and run it. Frames come from the pool, text that must outlive a
 * call goes into the string store, and fail turns a message into an AvisynthError. Variables live
 * in a stack of contexts above one global map, and a mutex guards access to both. The function
 * table has no lock, so adding functions must not overlap with lookups on other threads.
 */
#include "frameserver/env/environment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <type_traits>

#include "frameserver/env/frame_planes.h"
#include "frameserver/env/pixel_format.h"
#include "frameserver/env/cpu_detect.h"

namespace om::server {

namespace {

// Formats in two passes: the first only measures, the second writes. Measuring uses a copy because
// vsnprintf consumes the va_list it is given. An empty result or a formatting error gives an empty
// string.
std::string formatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra byte is for the terminating zero, which lands on the string's own terminator.
    if (n > 0) std::vsnprintf(out.data(), out.size() + 1, format, args);
    return out;
}

// The interface passes a va_list as a pointer. Where va_list is an array type (x86-64)
// the pointer is to its first element; elsewhere it is the va_list itself.
std::string formatFromPointer(const char* format, void* val)
{
    va_list args;
    if constexpr (std::is_array_v<va_list>) std::memcpy(&args, val, sizeof(va_list));
    else std::memcpy(&args, &val, sizeof(va_list));
    return formatV(format, args);
}

} // namespace

// One context exists from the start, so contexts_.back() is valid before any PushContext.
Environment::Environment() : pool_(FramePool::create()), cpuFlags_(detectHostCpuFlags()), contexts_(1) {}

Environment::~Environment()
{
    // The shutdown functions run while variables, strings and the pool are all still usable, so a
    // plugin can call back into the environment from them.
    for (auto it = atExit_.rbegin(); it != atExit_.rend(); ++it) it->first(it->second, this);
    // Cleared here rather than left to the members' destructors: a value may hold a clip, whose
    // destruction can run plugin code while the environment is still whole.
    contexts_.clear();
    globals_.clear();
}

void Environment::fail(const std::string& message)
{
    // The error carries only a pointer to its text, so the text is stored first; message itself is
    // gone once the stack unwinds.
    throw AvisynthError(strings_.save(message));
}

int Environment::GetCPUFlags()
{
    return cpuOverride_ ? *cpuOverride_ : cpuFlags_;
}

// A length of -1 means up to the terminator, and any other negative length gives an empty string,
// as does a null s. With a length given, s needs no terminator: "abcdef" with 3 keeps "abc".
char* Environment::SaveString(const char* s, int length)
{
    if (!s) return strings_.save("");
    if (length == -1) return strings_.save(s);
    if (length < 0) return strings_.save("");
    return strings_.save(std::string_view(s, static_cast<std::size_t>(length)));
}

char* Environment::Sprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string text = formatV(format, args);
    va_end(args);
    return strings_.save(text);
}

char* Environment::VSprintf(const char* format, void* val)
{
    return strings_.save(formatFromPointer(format, val));
}

void Environment::ThrowError(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = formatV(format, args);
    // The va_list is closed before fail, which does not return.
    va_end(args);
    fail(message);
}

void Environment::AddFunction(const char* name, const char* params, ApplyFunc apply, void* userData)
{
    std::vector<ParamDecl> declared;
    try {
        // Parsed at registration, so a bad parameter string is reported when the plugin loads its
        // functions and not at the first call. The parser's exception becomes an AvisynthError,
        // the kind that plugins expect from the environment.
        declared = parseParamString(params ? params : "");
    } catch (const std::invalid_argument& e) {
        fail(std::string(name ? name : "?") + " has an invalid parameter string: " + e.what());
    }
    add(FunctionEntry{name ? name : "", params ? params : "", apply, userData, std::move(declared), false, {}});
}

void Environment::addHostFunction(const char* name, const char* params, ApplyFunc apply, void* userData,
                                  HostFunctionTraits traits)
{
    FunctionEntry e{name, params, apply, userData, parseParamString(params), true, traits};
    add(std::move(e));
}

// A replaced entry keeps its place in the order. A new one may make the vector move its entries,
// so a pointer from find holds only until the next add.
void Environment::add(FunctionEntry e)
{
    for (FunctionEntry& existing : functions_) {
        if (existing.name == e.name) {
            existing = std::move(e);
            return;
        }
    }
    functions_.push_back(std::move(e));
}

bool Environment::FunctionExists(const char* name)
{
    return name && find(name);
}

// Splits args into positional and named ones by argNames, which, if given, needs an entry for each
// argument. Values {clip, 5} with names {null, "x"} give clip by position and x = 5. A single
// value counts as one argument, and an undefined one as none.
AVSValue Environment::Invoke(const char* name, const AVSValue args, const char* const* argNames)
{
    const FunctionEntry* f = name ? find(name) : nullptr;
    if (!f) throw NotFound();
    std::vector<AVSValue> positional;
    std::vector<std::pair<std::string, AVSValue>> named;
    const int count = args.IsArray() ? args.ArraySize() : args.Defined() ? 1 : 0;
    for (int i = 0; i < count; ++i) {
        const char* argName = argNames ? argNames[i] : nullptr;
        if (argName) named.emplace_back(argName, args[i]);
        else positional.push_back(args[i]);
    }
    ArgumentList list;
    // Only the matching is inside the try, so an error thrown by the function itself reaches the
    // caller unchanged.
    try {
        list = buildArguments(f->declared, positional, named);
    } catch (const ArgumentError&) {
        throw NotFound(); // no way to call it with these arguments
    }
    return f->apply(list.value(), f->userData, this);
}

AVSValue Environment::GetVar(const char* name)
{
    std::lock_guard lock(variablesMutex_);
    // The innermost context wins, then the ones around it, and the globals come last; a context
    // variable therefore hides a global of the same name.
    for (auto it = contexts_.rbegin(); it != contexts_.rend(); ++it) {
        const auto found = it->find(name);
        if (found != it->end()) return found->second;
    }
    const auto found = globals_.find(name);
    if (found == globals_.end()) throw NotFound();
    return found->second;
}

// The default stands in only for a missing name. A variable that exists but holds an undefined
// value is returned as it is.
AVSValue Environment::GetVarDef(const char* name, const AVSValue& def)
{
    try {
        return GetVar(name);
    } catch (const NotFound&) {
        return def;
    }
}

namespace {

// A string value kept by the environment must not point into the caller's memory.
AVSValue kept(const AVSValue& v, StringStore& strings)
{
    return v.IsString() ? AVSValue(strings.save(v.AsString())) : v;
}

} // namespace

// Writes to the innermost context only and returns true if the name was new there. Setting x
// inside a pushed context leaves an outer x untouched, and it shows again after PopContext.
bool Environment::SetVar(const char* name, const AVSValue& val)
{
    const AVSValue value = kept(val, strings_);
    std::lock_guard lock(variablesMutex_);
    const auto [it, created] = contexts_.back().insert_or_assign(name, value);
    return created;
}

bool Environment::SetGlobalVar(const char* name, const AVSValue& val)
{
    const AVSValue value = kept(val, strings_);
    std::lock_guard lock(variablesMutex_);
    const auto [it, created] = globals_.insert_or_assign(name, value);
    return created;
}

// The level argument is ignored. The new context starts empty, but GetVar still sees the variables
// of those around it.
void Environment::PushContext(int)
{
    std::lock_guard lock(variablesMutex_);
    contexts_.emplace_back();
}

void Environment::PopContext()
{
    std::lock_guard lock(variablesMutex_);
    if (contexts_.size() > 1) contexts_.pop_back(); // the script's own level stays
}

// Refuses an unsupported format or size before the pool is asked. A negative align is taken by its
// magnitude, so -32 asks for the same as 32.
PVideoFrame Environment::NewVideoFrame(const VideoInfo& vi, int align)
{
    if (const std::string why = formatRefusal(vi); !why.empty()) fail("NewVideoFrame: " + why);
    if (const std::string why = sizeRefusal(vi); !why.empty()) fail("NewVideoFrame: " + why);
    // Unfilled: a filter writes every sample of the frames it asks for.
    return pool_->newFrame(vi, align < 0 ? -align : align);
}

PVideoFrame newFrameToOverwrite(IScriptEnvironment* env, const VideoInfo& vi)
{
    // On this host's own environment the format and size checks are skipped, so vi must already be
    // valid; another environment is asked through the interface.
    if (auto* ours = dynamic_cast<Environment*>(env)) return ours->newFrameToOverwrite(vi);
    return env->NewVideoFrame(vi);
}

bool Environment::MakeWritable(PVideoFrame* frame)
{
    // False means nothing was done: no frame was given, or it is already writable. Otherwise the
    // caller's handle moves to a private copy and other holders keep the old frame.
    if (!frame || !*frame || (*frame)->IsWritable()) return false;
    *frame = pool_->copyOf(**frame);
    copies_.fetch_add(1, std::memory_order_relaxed);
    return true;
}

void Environment::BitBlt(BYTE* dstp, int dstPitch, const BYTE* srcp, int srcPitch, int rowSize, int height)
{
    if (height < 0 || rowSize < 0)
        fail("BitBlt: the row size and height must not be negative, got " + std::to_string(rowSize) + " and " +
             std::to_string(height));
    if (height == 0 || rowSize == 0) return;
    // A single copy is right only when neither side has padding between its rows.
    if (dstPitch == rowSize && srcPitch == rowSize) {
        std::memcpy(dstp, srcp, static_cast<std::size_t>(rowSize) * static_cast<std::size_t>(height));
        return;
    }
    // Row by row, the bytes between rowSize and the pitch stay untouched. The offsets are computed
    // in ptrdiff_t, so a large frame does not overflow int and a negative pitch walks backwards.
    for (int r = 0; r < height; ++r)
        std::memcpy(dstp + static_cast<std::ptrdiff_t>(r) * dstPitch, srcp + static_cast<std::ptrdiff_t>(r) * srcPitch,
                    static_cast<std::size_t>(rowSize));
}

void Environment::AtExit(ShutdownFunc function, void* userData)
{
    if (function) atExit_.emplace_back(function, userData);
}

void Environment::CheckVersion(int version)
{
    // Older and equal versions pass: with 3 on offer, 3 is accepted and 4 fails.
    if (version > hostInterfaceVersion)
        fail("the plugin needs interface version " + std::to_string(version) + "; ombrel offers version " +
             std::to_string(hostInterfaceVersion));
}

void Environment::checkView(const VideoFrame& src, int offset, int pitch, int rowSize, int height)
{
    // Computed in long long because pitch times height can exceed int. With a negative pitch the
    // last row lies before the first, hence the min and max below. The last row needs only rowSize
    // bytes: offset 0, pitch 768, row 720 and height 480 end at 768 * 479 + 720 = 368592.
    const long long first = offset, last = offset + static_cast<long long>(pitch) * (height > 0 ? height - 1 : 0);
    const long long low = std::min(first, last), high = std::max(first, last) + rowSize;
    if (rowSize < 0 || height < 0 || low < 0 || high > src.GetFrameBuffer()->GetDataSize())
        fail("Subframe: the view (offset " + std::to_string(offset) + ", pitch " + std::to_string(pitch) +
             ", row size " + std::to_string(rowSize) + ", height " + std::to_string(height) +
             ") lies outside the frame's buffer");
}

PVideoFrame Environment::Subframe(PVideoFrame src, int relOffset, int newPitch, int newRowSize, int newHeight)
{
    if (!src) fail("Subframe: no frame given");
    // relOffset counts from the start of src's own first plane; adding src's offset makes it a
    // position in the buffer.
    const int offset = src->GetOffset(PLANAR_Y) + relOffset;
    checkView(*src, offset, newPitch, newRowSize, newHeight);
    // A single-plane view: the chroma planes are not part of it.
    return pool_->view(*src, offset, newPitch, newRowSize, newHeight, offset, offset, 0);
}

PVideoFrame Environment::SubframePlanar(PVideoFrame src, int relOffset, int newPitch, int newRowSize, int newHeight,
                                        int relOffsetU, int relOffsetV, int newPitchUV)
{
    if (!src) fail("SubframePlanar: no frame given");
    const int offset = src->GetOffset(PLANAR_Y) + relOffset;
    const int offsetU = src->GetOffset(PLANAR_U) + relOffsetU, offsetV = src->GetOffset(PLANAR_V) + relOffsetV;
    checkView(*src, offset, newPitch, newRowSize, newHeight);
    VideoInfo format;
    format.pixel_type = FramePool::pixelTypeOf(*src);
    // Turned away before the subsampling is used, which needs a format with chroma planes.
    if (planeCountOf(*src) == 1) fail("SubframePlanar: the frame has one plane; use Subframe");
    // The chroma size follows from the luma size given: a 640 by 480 view in 8-bit 4:2:0 has
    // chroma of 320 by 240. Each plane is then checked against the buffer separately.
    const int rowSizeUV = newRowSize >> format.SubsamplingLog2W(), heightUV = newHeight >> format.SubsamplingLog2H();
    checkView(*src, offsetU, newPitchUV, rowSizeUV, heightUV);
    checkView(*src, offsetV, newPitchUV, rowSizeUV, heightUV);
    return pool_->view(*src, offset, newPitch, newRowSize, newHeight, offsetU, offsetV, newPitchUV);
}

int Environment::SetMemoryMax(int megabytes)
{
    // Zero or a negative number changes nothing and just reads the current value.
    if (megabytes > 0) memoryMax_ = megabytes;
    return memoryMax_;
}

int Environment::SetWorkingDir(const char* directory)
{
    // Changes the directory of the whole process. Returns 0 on success and 1 on failure or a null
    // directory.
    return directory && chdir(directory) == 0 ? 0 : 1;
}

// ombrel's frame caches take no instructions from plugins, and this environment is no
// host's view for 2.5 plugins: every key is answered with 0.
void* Environment::ManageCache(int, void*)
{
    return nullptr;
}

bool Environment::PlanarChromaAlignment(PlanarChromaAlignmentMode key)
{
    // The former setting is returned, so a caller can restore it; any mode other than on or off
    // only reads it.
    const bool previous = chromaAligned_;
    if (key == PlanarChromaAlignmentOff) chromaAligned_ = false;
    else if (key == PlanarChromaAlignmentOn) chromaAligned_ = true;
    return previous;
}

// The session owns the environment and deletes it when the run ends.
void Environment::DeleteScriptEnvironment() {}

void Environment::ApplyMessage(PVideoFrame*, const VideoInfo&, const char* message, int, int, int, int)
{
    fail(std::string("ApplyMessage: ombrel does not draw text onto frames (the message was \"") +
         (message ? message : "") + "\")");
}

const void* Environment::GetAVSLinkage()
{
    return nullptr;
}

// Names match exactly, including case; null means there is no such function.
const FunctionEntry* Environment::find(std::string_view name) const
{
    for (const FunctionEntry& e : functions_)
        if (e.name == name) return &e;
    return nullptr;
}

// The host's counterpart of Invoke. It lets ArgumentError through instead of turning it into
// NotFound, so the caller can tell arguments that do not fit from an unknown name, which gives
// invalid_argument.
AVSValue Environment::call(std::string_view name, const std::vector<AVSValue>& positional,
                           const std::vector<std::pair<std::string, AVSValue>>& named)
{
    const FunctionEntry* e = find(name);
    if (!e) throw std::invalid_argument("unknown function " + std::string(name));
    const ArgumentList args = buildArguments(e->declared, positional, named);
    return e->apply(args.value(), e->userData, this);
}

} // namespace om::server

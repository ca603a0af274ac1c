#pragma once
// Evaluating a parsed script against the host's function table.
//
// Arguments are matched against each function's parameter string; when a function's
// first parameter is a clip and the call gives none first, `last` is passed. Every
// clip a call returns is put behind a CachedClip. Errors are ScriptError with the
// file, line and column of the offending argument or call, the function and the
// parameter; a function's own error message is kept as the function gave it.

#include <map>
#include <set>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frameserver/graph/clip_properties.h"
#include "frameserver/env/environment.h"
#include "frameserver/graph/frame_cache.h"
#include "frameserver/script/script_syntax.h"

namespace om::server {

// How many calls may lie between a script's clip and its sources: producing a frame
// recurses through every one of them on the rendering thread's stack.
inline constexpr int maxGraphDepth = 1000;

class ScriptEvaluator {
public:
    explicit ScriptEvaluator(Environment& env) : env_(env) {}

    // The state the caches of every evaluation of one script share, one per cache in
    // the order they are made; copy: an earlier evaluation filled it in.
    using CachePlaces = std::vector<std::shared_ptr<CachedClip::Shared>>;
    ScriptEvaluator(Environment& env, CachePlaces& places, bool copy) : env_(env), places_(&places), copy_(copy) {}

    // The script's value: `last` after its final statement. Throws ScriptError, also
    // when the script sets no value.
    AVSValue run(const Script& script);

    const std::map<std::string, AVSValue>& variables() const { return variables_; }

    // Clips a call makes take the properties of its first clip argument unless the
    // function recorded their own (sources do).
    void setProperties(PropertyTable* table) { properties_ = table; }
    // Variables the script starts with (the command line's --arg).
    void setArguments(std::map<std::string, AVSValue> arguments) { arguments_ = std::move(arguments); }
    // Holds back what functions not in hostFunctions (the plugins') write to standard
    // error while they are called, and shows it only when the call fails: their
    // information stays quiet, the reasons for an error do not. Off by default.
    void holdBackDiagnostics(const std::set<std::string>* hostFunctions) { hostFunctions_ = hostFunctions; }

private:
    AVSValue evaluate(const Expr& e);
    AVSValue call(const Expr& e);
    AVSValue binary(const Expr& e);
    AVSValue splice(const Expr& e, const PClip& first, const PClip& second);
    AVSValue makeString(std::string text);
    [[noreturn]] void fail(SourcePos pos, const std::string& message) const;
    int depthOf(const AVSValue& v) const;

    Environment& env_;
    const Script* script_ = nullptr;
    std::map<std::string, AVSValue> variables_;
    CachePlaces* places_ = nullptr;
    bool copy_ = false;
    std::size_t cachesMade_ = 0;
    PropertyTable* properties_ = nullptr;
    const std::set<std::string>* hostFunctions_ = nullptr;
    std::map<std::string, AVSValue> arguments_;
    std::unordered_map<const void*, int> depths_; // of the clips calls made, by the clip's address
};

// The closest name to `name` among `candidates`, for "did you mean" hints; empty
// when none is close.
std::string closestName(const std::string& name, const std::vector<std::string>& candidates);

} // namespace om::server

#pragma once
// Evaluating a parsed script against the host's function table.
//
// Arguments are matched against each function's parameter string; when a function's
// first parameter is a clip and the call gives none first, `last` is passed. Every
// clip a call returns joins the graph through a GraphBuilder. Errors are ScriptError with the
// file, line and column of the offending argument or call, the function and the
// parameter; a function's own error message is kept as the function gave it.

#include <map>
#include <string>
#include <vector>

#include "frameserver/env/environment.h"
#include "frameserver/graph/clip_properties.h"
#include "frameserver/graph/graph_builder.h"
#include "frameserver/script/call_memo.h"
#include "frameserver/script/script_syntax.h"

namespace om::server {

class ScriptEvaluator {
public:
    explicit ScriptEvaluator(Environment& env) : env_(env) {}

    // places: what the caches of every evaluation of one script share; copy: an
    // earlier evaluation filled it in.
    using CachePlaces = GraphBuilder::CachePlaces;
    ScriptEvaluator(Environment& env, CachePlaces& places, bool copy) : env_(env), graph_(places, copy) {}

    // The script's value: `last` after its final statement. Throws ScriptError, also
    // when the script sets no value.
    AVSValue run(const Script& script);

    const std::map<std::string, AVSValue>& variables() const { return variables_; }

    // Clips a call makes take the properties of its first clip argument unless the
    // function recorded their own (sources do).
    void setProperties(PropertyTable* table) { graph_.setProperties(table); }
    // Variables the script starts with (the command line's --arg).
    void setArguments(std::map<std::string, AVSValue> arguments) { arguments_ = std::move(arguments); }
    // Holds back what the plugins' functions write to standard error while they are
    // called, and shows it only when the call fails: their information stays quiet,
    // the reasons for an error do not. Off by default.
    void holdBackDiagnostics(bool on) { holdBack_ = on; }
    // Calls found in the memo give the clip an earlier evaluation made; the others are
    // recorded in it. None by default.
    void setCallMemo(CallMemo* memo) { memo_ = memo; }

private:
    AVSValue evaluate(const Expr& e);
    AVSValue call(const Expr& e);
    AVSValue binary(const Expr& e);
    AVSValue splice(const Expr& e, const PClip& first, const PClip& second);
    AVSValue makeString(std::string text);
    [[noreturn]] void fail(SourcePos pos, const std::string& message) const;

    Environment& env_;
    const Script* script_ = nullptr;
    std::map<std::string, AVSValue> variables_;
    GraphBuilder graph_;
    bool holdBack_ = false;
    CallMemo* memo_ = nullptr;
    std::map<std::string, AVSValue> arguments_;
};

// The closest name to `name` among `candidates`, for "did you mean" hints; empty
// when none is close.
std::string closestName(const std::string& name, const std::vector<std::string>& candidates);

} // namespace om::server

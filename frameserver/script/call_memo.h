#pragma once
// The clips that calls of earlier evaluations of a script made, by the call's place and
// its arguments, so that evaluating the script again (with one value changed) gives
// back the same clips wherever nothing they depend on changed, with the frames their
// caches hold. Filters are deterministic, so a clip made again would give the same
// frames; only the work is saved.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frameserver/env/environment.h"

namespace om::server {

class CallMemo {
public:
    // keep: how many recent evaluations' clips are kept.
    explicit CallMemo(int keep = 8) : keep_(keep) {}

    // The key of a call: where it is, what it calls, and its arguments (clips by identity,
    // which the memo keeps alive so that no other clip takes their address).
    static std::string key(const std::string& place, const std::string& function, const AVSValue& arguments);

    std::optional<AVSValue> find(const std::string& key);
    void store(const std::string& key, const AVSValue& result, const AVSValue& arguments);

    // Called before each evaluation: what the last `keep` evaluations did not use is dropped.
    void beginEvaluation();
    void clear() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        AVSValue result;
        std::vector<AVSValue> inputs; // the clips among the arguments
        std::uint64_t used = 0;
    };
    int keep_;
    std::uint64_t evaluation_ = 0;
    std::map<std::string, Entry> entries_;
};

} // namespace om::server

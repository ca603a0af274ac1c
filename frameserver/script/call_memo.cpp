/*
 * Turns a script call into a text key and keeps the clips made under it. The evaluator builds a
 * key from the finished argument list, looks it up, and stores the result on a miss. Finding or
 * storing an entry stamps it with the current evaluation's number, which beginEvaluation raises
 * and uses to drop old entries.
 */
#include "frameserver/script/call_memo.h"

#include <cstdio>
#include <cstring>

namespace om::server {

namespace {

// Each value starts with a letter for its type, so the integer 1 and the boolean true differ
// ("i1;" and "b1;"). Strings and arrays carry their length or count, so their contents cannot run
// into the next value: "a;" is written s2:a; in full.
void append(std::string& key, const AVSValue& v)
{
    char buffer[64];
    switch (v.Type()) {
    case 'c': std::snprintf(buffer, sizeof buffer, "c%p", static_cast<const void*>(v.AsClip().operator->())); break;
    case 'i': std::snprintf(buffer, sizeof buffer, "i%d", v.AsInt()); break;
    case 'f': {
        // The bits, so that no two numbers share a key.
        const float f = v.AsFloat();
        std::uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        std::snprintf(buffer, sizeof buffer, "f%08x", bits);
        break;
    }
    case 'b': std::snprintf(buffer, sizeof buffer, "b%d", v.AsBool() ? 1 : 0); break;
    case 's': {
        // Built piece by piece: g++ 12 misreads "literal" + std::string (-Wrestrict).
        const std::string s = v.AsString();
        key += 's';
        key += std::to_string(s.size());
        key += ':';
        key += s;
        return;
    }
    case 'a':
        key += 'a';
        key += std::to_string(v.ArraySize());
        key += '(';
        for (int i = 0; i < v.ArraySize(); ++i) append(key, v[i]);
        key += ")";
        return;
    default: std::snprintf(buffer, sizeof buffer, "v"); break;
    }
    key += buffer;
    key += ';';
}

// Goes into nested arrays, since the argument list is itself an array.
void clipsOf(const AVSValue& v, std::vector<AVSValue>& out)
{
    if (v.IsClip()) out.push_back(v);
    else if (v.IsArray())
        for (int i = 0; i < v.ArraySize(); ++i) clipsOf(v[i], out);
}

} // namespace

std::string CallMemo::key(const std::string& place, const std::string& function, const AVSValue& arguments)
{
    std::string key = place + '\n' + function + '\n';
    append(key, arguments);
    return key;
}

std::optional<AVSValue> CallMemo::find(const std::string& key)
{
    const auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // A hit counts as use, so a clip that every evaluation asks for is not dropped.
    it->second.used = evaluation_;
    return it->second.result;
}

void CallMemo::store(const std::string& key, const AVSValue& result, const AVSValue& arguments)
{
    Entry e;
    e.result = result;
    clipsOf(arguments, e.inputs);
    e.used = evaluation_;
    entries_[key] = std::move(e);
}

void CallMemo::beginEvaluation()
{
    ++evaluation_;
    // With keep 8, an entry last used in evaluation 1 survives the start of evaluation 9 (9 - 1 =
    // 8) and goes at the start of 10.
    for (auto it = entries_.begin(); it != entries_.end();)
        it = evaluation_ - it->second.used > static_cast<std::uint64_t>(keep_) ? entries_.erase(it) : std::next(it);
}

} // namespace om::server

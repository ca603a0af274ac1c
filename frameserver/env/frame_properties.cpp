/*
 * Keeps a frame's named values in a vector sorted by name and offers them to plugins through plain
 * C functions. Lookups are binary searches, and a new name goes in at the place the search finds,
 * so the order holds without sorting. A C getter for values checks its pointers, asks the map,
 * then passes the result through reported(), which works out the error code and blanks the value
 * on failure. The maps live inside the pool's frames and are reached through propertiesOf().
 * Pointers handed out aim into the map's own storage, so a later change to the map can leave them
 * dangling.
 */
#include "frameserver/env/frame_properties.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <utility>

#include "host/c_interface.h"
#include "host/video_frame.h"

namespace om::server {

// Goes by the position of the alternatives in Value (whole number, double, Data), so reordering
// that variant means changing these cases too.
FrameProperties::Type typeOf(const FrameProperties::Value& v)
{
    switch (v.index()) {
    case 0: return FrameProperties::Type::Int;
    case 1: return FrameProperties::Type::Float;
    default: return FrameProperties::Type::Data;
    }
}

// Only the list that matches the type is counted; a name still Unset counts 0.
int FrameProperties::Entry::count() const
{
    switch (type) {
    case Type::Int: return static_cast<int>(ints.size());
    case Type::Float: return static_cast<int>(floats.size());
    case Type::Data: return static_cast<int>(data.size());
    default: return 0;
    }
}

// Empties all three lists, whatever the type, so that after a change of type no values of the old
// one stay behind. The getters rely on this: they read one list without looking at the type.
void FrameProperties::Entry::clearValues()
{
    ints.clear();
    floats.clear();
    data.clear();
}

// lower_bound gives the first entry not less than key, which may be a different, later name or the
// end, hence both checks before it counts as found.
const FrameProperties::Entry* FrameProperties::find(std::string_view key) const
{
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.key < k; });
    return at != entries_.end() && at->key == key ? &*at : nullptr;
}

FrameProperties::Entry* FrameProperties::find(std::string_view key)
{
    // Casting const away is sound here because this overload runs only on a map that is not const.
    return const_cast<Entry*>(static_cast<const FrameProperties*>(this)->find(key));
}

// When the name is absent, the search result is also where it belongs: with "a" and "c" held, "b"
// is inserted before "c". The insertion may move the other entries, so references to them taken
// earlier no longer hold. The caller must set a type at once, since an Unset entry would be listed
// by key() yet reported as absent by type().
FrameProperties::Entry& FrameProperties::entry(std::string_view key)
{
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const Entry& e, std::string_view k) { return e.key < k; });
    if (at != entries_.end() && at->key == key) return *at;
    return *entries_.insert(at, Entry{std::string(key), Type::Unset, {}, {}, {}});
}

FrameProperties::Type FrameProperties::type(std::string_view key) const
{
    const Entry* e = find(key);
    return e ? e->type : Type::Unset;
}

int FrameProperties::count(std::string_view key) const
{
    const Entry* e = find(key);
    // -1 keeps an absent name apart from one that is present with no values, which gives 0.
    return e ? e->count() : -1;
}

std::optional<std::int64_t> FrameProperties::getInt(std::string_view key, int index) const
{
    // A name of another type has an empty ints list, so the range check below covers a wrong type
    // and an absent name as well.
    const std::span<const std::int64_t> all = ints(key);
    if (index < 0 || index >= static_cast<int>(all.size())) return std::nullopt;
    return all[static_cast<std::size_t>(index)];
}

std::optional<double> FrameProperties::getFloat(std::string_view key, int index) const
{
    const std::span<const double> all = floats(key);
    if (index < 0 || index >= static_cast<int>(all.size())) return std::nullopt;
    return all[static_cast<std::size_t>(index)];
}

const FrameProperties::Data* FrameProperties::getData(std::string_view key, int index) const
{
    const Entry* e = find(key);
    if (!e || index < 0 || index >= static_cast<int>(e->data.size())) return nullptr;
    return &e->data[static_cast<std::size_t>(index)];
}

std::span<const std::int64_t> FrameProperties::ints(std::string_view key) const
{
    const Entry* e = find(key);
    return e ? std::span<const std::int64_t>(e->ints) : std::span<const std::int64_t>();
}

std::span<const double> FrameProperties::floats(std::string_view key) const
{
    const Entry* e = find(key);
    return e ? std::span<const double>(e->floats) : std::span<const double>();
}

// Takes the value by copy, so bytes can be moved into the entry. All refusals come before entry()
// is called, because that call may already add the name.
bool FrameProperties::set(std::string_view key, Value value, Mode mode)
{
    if (key.empty()) return false;
    const Type t = typeOf(value);
    if (mode != Mode::Replace) {
        if (const Entry* e = find(key); e && e->type != t) return false;
    }
    Entry& e = entry(key);
    // For Append and Touch the types differ here only when the name was just made, so existing
    // values survive both modes.
    if (mode == Mode::Replace || e.type != t) e.clearValues();
    e.type = t;
    // Touch uses the value for its type alone: touching a name that holds 1, 2 with any whole
    // number leaves 1, 2.
    if (mode == Mode::Touch) return true;
    if (auto* i = std::get_if<std::int64_t>(&value)) e.ints.push_back(*i);
    else if (auto* d = std::get_if<double>(&value)) e.floats.push_back(*d);
    else e.data.push_back(std::move(std::get<Data>(value)));
    return true;
}

// Unlike set() in the append mode, this takes over a name of any type: the old values go and the
// type becomes Int.
bool FrameProperties::setInts(std::string_view key, std::span<const std::int64_t> values)
{
    if (key.empty()) return false;
    Entry& e = entry(key);
    e.clearValues();
    e.type = Type::Int;
    e.ints.assign(values.begin(), values.end());
    return true;
}

bool FrameProperties::setFloats(std::string_view key, std::span<const double> values)
{
    if (key.empty()) return false;
    Entry& e = entry(key);
    e.clearValues();
    e.type = Type::Float;
    e.floats.assign(values.begin(), values.end());
    return true;
}

bool FrameProperties::erase(std::string_view key)
{
    const Entry* e = find(key);
    if (!e) return false;
    // The entry's distance from the start of the array gives its index; removing it closes the
    // gap, so the rest stay sorted.
    entries_.erase(entries_.begin() + (e - entries_.data()));
    return true;
}

namespace {

// Text form of one value. The shortest form of a double drops a needless fraction, so 1.0 and the
// whole number 1 both show as 1.
std::string shown(const FrameProperties::Value& v)
{
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        // The longest shortest-form double takes 24 characters, such as -2.2250738585072014e-308,
        // so 32 suffice and the result needs no check.
        char text[32];
        const auto r = std::to_chars(text, text + sizeof text, *d);
        return std::string(text, r.ptr);
    }
    const auto& data = std::get<FrameProperties::Data>(v);
    const bool printable = data.hint != FrameProperties::DataHint::Binary &&
                           std::all_of(data.bytes.begin(), data.bytes.end(), [](char c) {
                               // The cast keeps bytes from 0x80 up, as in UTF-8 text, from
                               // counting as negative where char is signed. Control characters
                               // would break the one-line form and a quote would end the text
                               // early, so either one makes the whole value show as its size.
                               return static_cast<unsigned char>(c) >= 0x20 && c != 0x7f && c != '"';
                           });
    std::string out;
    if (printable) out.append(1, '"').append(data.bytes).append(1, '"');
    else out.append("(").append(std::to_string(data.bytes.size())).append(" bytes)");
    return out;
}

} // namespace

std::string FrameProperties::text() const
{
    std::string out;
    for (const Entry& e : entries_) {
        out += e.key + "=";
        // Starts empty and becomes ", " after the first value, so 1 and 2 give "name=1, 2" and a
        // name without values gives "name=".
        const char* comma = "";
        for (const std::int64_t i : e.ints) out += std::exchange(comma, ", ") + shown(i);
        for (const double d : e.floats) out += std::exchange(comma, ", ") + shown(d);
        for (const Data& d : e.data) out += std::exchange(comma, ", ") + shown(d);
        out += "\n";
    }
    return out;
}

void copyFrameProperties(const VideoFrame& from, VideoFrame& to)
{
    // The target's whole map is replaced, not merged: names only it had are lost.
    if (&from != &to) propertiesOf(to) = propertiesOf(from);
}

} // namespace om::server

// The C interface's property functions; the environment is not needed.
namespace {

using om::server::FrameProperties;
using Map = FrameProperties;

constexpr int unsetError = 1, typeError = 2, indexError = 4;

// Tests run from the outside in, so the first cause wins. For a name with two whole numbers, index
// 2 gives 4, while asking for a double gives 2 at any index.
int failure(const Map* map, const char* key, FrameProperties::Type wanted, int index)
{
    if (!map || !key) return unsetError;
    const FrameProperties::Type t = map->type(key);
    if (t == FrameProperties::Type::Unset) return unsetError;
    if (t != wanted) return typeError;
    return index < 0 || index >= map->count(key) ? indexError : 0;
}

// The caller fetches the value first, with a fallback if there is none; on an error that fallback
// is dropped for T{}, a zero or null. Only the error code tells a failed read from a stored 0.
template <typename T>
T reported(const Map* map, const char* key, FrameProperties::Type wanted, int index, int* error, T value)
{
    const int why = failure(map, key, wanted, index);
    if (error) *error = why;
    return why ? T{} : value;
}

const VideoFrame* frameOf(const OmCFrame* f)
{
    return reinterpret_cast<const VideoFrame*>(f);
}

// Any number other than 1 or 2, such as 7, means replace.
FrameProperties::Mode modeOf(int append)
{
    return append == 1 ? FrameProperties::Mode::Append : append == 2 ? FrameProperties::Mode::Touch
                                                                     : FrameProperties::Mode::Replace;
}

} // namespace

#pragma GCC visibility push(default)
extern "C" {

const Map* avs_get_frame_props_ro(OmCEnvironment*, const OmCFrame* frame)
{
    return frame ? &om::server::propertiesOf(*frameOf(frame)) : nullptr;
}

Map* avs_get_frame_props_rw(OmCEnvironment*, OmCFrame* frame)
{
    return frame ? &om::server::propertiesOf(const_cast<VideoFrame&>(*frameOf(frame))) : nullptr;
}

void avs_copy_frame_props(OmCEnvironment*, const OmCFrame* from, OmCFrame* to)
{
    if (from && to) om::server::copyFrameProperties(*frameOf(from), const_cast<VideoFrame&>(*frameOf(to)));
}

int avs_prop_num_keys(OmCEnvironment*, const Map* map)
{
    return map ? map->size() : 0;
}

const char* avs_prop_get_key(OmCEnvironment*, const Map* map, int index)
{
    // key() does not check its index, so the range is tested here.
    return map && index >= 0 && index < map->size() ? map->key(index).c_str() : nullptr;
}

int avs_prop_num_elements(OmCEnvironment*, const Map* map, const char* key)
{
    return map && key ? map->count(key) : -1;
}

char avs_prop_get_type(OmCEnvironment*, const Map* map, const char* key)
{
    return static_cast<char>(map && key ? map->type(key) : FrameProperties::Type::Unset);
}

std::int64_t avs_prop_get_int(OmCEnvironment*, const Map* map, const char* key, int index, int* error)
{
    const auto v = map && key ? map->getInt(key, index) : std::nullopt;
    return reported(map, key, FrameProperties::Type::Int, index, error, v.value_or(0));
}

double avs_prop_get_float(OmCEnvironment*, const Map* map, const char* key, int index, int* error)
{
    const auto v = map && key ? map->getFloat(key, index) : std::nullopt;
    return reported(map, key, FrameProperties::Type::Float, index, error, v.value_or(0.0));
}

const char* avs_prop_get_data(OmCEnvironment*, const Map* map, const char* key, int index, int* error)
{
    const FrameProperties::Data* d = map && key ? map->getData(key, index) : nullptr;
    return reported<const char*>(map, key, FrameProperties::Type::Data, index, error, d ? d->bytes.c_str() : nullptr);
}

int avs_prop_get_data_size(OmCEnvironment*, const Map* map, const char* key, int index, int* error)
{
    const FrameProperties::Data* d = map && key ? map->getData(key, index) : nullptr;
    return reported(map, key, FrameProperties::Type::Data, index, error, d ? static_cast<int>(d->bytes.size()) : 0);
}

int avs_prop_get_data_type_hint(OmCEnvironment*, const Map* map, const char* key, int index, int* error)
{
    const FrameProperties::Data* d = map && key ? map->getData(key, index) : nullptr;
    return reported(map, key, FrameProperties::Type::Data, index, error, d ? static_cast<int>(d->hint) : -1);
}

// Asks for index 0, so a name of the right type but without values reports 4 and gives null. The
// length comes from avs_prop_num_elements.
const std::int64_t* avs_prop_get_int_array(OmCEnvironment*, const Map* map, const char* key, int* error)
{
    const std::int64_t* first = map && key ? map->ints(key).data() : nullptr;
    return reported(map, key, FrameProperties::Type::Int, 0, error, first);
}

const double* avs_prop_get_float_array(OmCEnvironment*, const Map* map, const char* key, int* error)
{
    const double* first = map && key ? map->floats(key).data() : nullptr;
    return reported(map, key, FrameProperties::Type::Float, 0, error, first);
}

// Returns 1 when a name was removed and 0 when there was nothing to remove, the reverse of the
// setters' codes.
int avs_prop_delete_key(OmCEnvironment*, Map* map, const char* key)
{
    return map && key && map->erase(key) ? 1 : 0;
}

void avs_clear_map(OmCEnvironment*, Map* map)
{
    if (map) map->clear();
}

int avs_prop_set_int(OmCEnvironment*, Map* map, const char* key, std::int64_t value, int append)
{
    return map && key && map->set(key, value, modeOf(append)) ? 0 : 1;
}

int avs_prop_set_float(OmCEnvironment*, Map* map, const char* key, double value, int append)
{
    return map && key && map->set(key, value, modeOf(append)) ? 0 : 1;
}

int avs_prop_set_data_h(OmCEnvironment*, Map* map, const char* key, const char* bytes, int length, int hint,
                        int append)
{
    // Null bytes pass only with length 0, which stores an empty value. A negative length with null
    // is refused here, so strlen below never gets null.
    if (!map || !key || (!bytes && length != 0)) return 1;
    // A length of 0 or more is taken as given, so the bytes may contain zeros; the string built
    // from them is the map's own copy.
    const std::size_t size = length >= 0 ? static_cast<std::size_t>(length) : std::strlen(bytes);
    const auto h = hint == 0 || hint == 1 ? static_cast<FrameProperties::DataHint>(hint) : FrameProperties::DataHint::Unknown;
    return map->set(key, FrameProperties::Data{std::string(bytes ? bytes : "", size), h}, modeOf(append)) ? 0 : 1;
}

int avs_prop_set_data(OmCEnvironment* env, Map* map, const char* key, const char* bytes, int length, int append)
{
    return avs_prop_set_data_h(env, map, key, bytes, length, -1, append);
}

int avs_prop_set_int_array(OmCEnvironment*, Map* map, const char* key, const std::int64_t* values, int size)
{
    // A negative size must stop here, as the cast to size_t would turn it into a huge count. Null
    // with size 0 is accepted and leaves the name typed but without values.
    if (!map || !key || size < 0 || (!values && size > 0)) return 1;
    return map->setInts(key, std::span<const std::int64_t>(values, static_cast<std::size_t>(size))) ? 0 : 1;
}

int avs_prop_set_float_array(OmCEnvironment*, Map* map, const char* key, const double* values, int size)
{
    if (!map || !key || size < 0 || (!values && size > 0)) return 1;
    return map->setFloats(key, std::span<const double>(values, static_cast<std::size_t>(size))) ? 0 : 1;
}

} // extern "C"
#pragma GCC visibility pop

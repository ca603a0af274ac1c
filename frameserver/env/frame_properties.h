#pragma once
// The properties a frame carries beside its samples: named values (whole numbers,
// numbers, or bytes such as text), each name holding one type and one or more values,
// names in sorted order. Sources set them; filters copy them from frame to frame.
//
// A frame's properties are written only by whoever may write its samples (the frame is
// theirs alone), so the store takes no lock.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

class VideoFrame;
typedef struct OmCEnvironment OmCEnvironment;
typedef struct OmCFrame OmCFrame;

namespace om::server {

class FrameProperties {
public:
    enum class Type : char { Unset = 'u', Int = 'i', Float = 'f', Data = 's' };
    // What a data value says it is; the host interface's codes.
    enum class DataHint : int { Unknown = -1, Binary = 0, Text = 1 };
    // How a value is set: the name's values replaced by it, it added after them (the
    // same type only), or the name made with no values when absent.
    enum class Mode : int { Replace = 0, Append = 1, Touch = 2 };

    struct Data {
        std::string bytes;
        DataHint hint = DataHint::Unknown;
        bool operator==(const Data&) const = default;
    };
    using Value = std::variant<std::int64_t, double, Data>;

    int size() const { return static_cast<int>(entries_.size()); }
    bool empty() const { return entries_.empty(); }
    // The i-th name in sorted order (0 <= i < size()).
    const std::string& key(int i) const { return entries_[static_cast<std::size_t>(i)].key; }

    Type type(std::string_view key) const;
    int count(std::string_view key) const; // its values; -1 when the name is absent
    // The index-th value; none (null) when the name is absent, of another type, or
    // holds fewer values.
    std::optional<std::int64_t> getInt(std::string_view key, int index = 0) const;
    std::optional<double> getFloat(std::string_view key, int index = 0) const;
    const Data* getData(std::string_view key, int index = 0) const;
    // Every value of a name of that type, one after the other (empty otherwise).
    std::span<const std::int64_t> ints(std::string_view key) const;
    std::span<const double> floats(std::string_view key) const;

    // False (and no change) for an empty name, or a value of another type than the
    // name's appended or touched.
    bool set(std::string_view key, Value value, Mode mode = Mode::Replace);
    // The name's values replaced by these; none leaves it with no values.
    bool setInts(std::string_view key, std::span<const std::int64_t> values);
    bool setFloats(std::string_view key, std::span<const double> values);
    bool erase(std::string_view key);
    void clear() { entries_.clear(); }

    bool operator==(const FrameProperties&) const = default;

    // Every property, one "name=value" line each: whole numbers as they are, numbers
    // in their shortest exact form, text in quotes, other bytes by their size.
    std::string text() const;

private:
    // One name: the values of its type (the other lists empty).
    struct Entry {
        std::string key;
        Type type = Type::Unset;
        std::vector<std::int64_t> ints;
        std::vector<double> floats;
        std::vector<Data> data;
        bool operator==(const Entry&) const = default;
        int count() const;
        void clearValues();
    };
    const Entry* find(std::string_view key) const;
    Entry* find(std::string_view key);
    // The name, made when absent; its type is set by the caller.
    Entry& entry(std::string_view key);

    std::vector<Entry> entries_; // sorted by key
};

FrameProperties::Type typeOf(const FrameProperties::Value& v);

// The properties of frames of ombrel's frame pool (every frame of the program is one);
// what a new frame made from a property source (or a writable copy) calls.
FrameProperties& propertiesOf(VideoFrame& frame);
const FrameProperties& propertiesOf(const VideoFrame& frame);
void copyFrameProperties(const VideoFrame& from, VideoFrame& to);

} // namespace om::server

// The C interface's property functions, exported to plugins (a map is a frame's
// FrameProperties). Getters set *error (when given) to 0, or 1 for an absent name, 2 for
// one of another type, 4 for an index past its values; setters return 0, or 1 when refused.
extern "C" {
const om::server::FrameProperties* avs_get_frame_props_ro(OmCEnvironment*, const OmCFrame* frame);
om::server::FrameProperties* avs_get_frame_props_rw(OmCEnvironment*, OmCFrame* frame);
void avs_copy_frame_props(OmCEnvironment*, const OmCFrame* from, OmCFrame* to);
int avs_prop_num_keys(OmCEnvironment*, const om::server::FrameProperties* map);
const char* avs_prop_get_key(OmCEnvironment*, const om::server::FrameProperties* map, int index);
int avs_prop_num_elements(OmCEnvironment*, const om::server::FrameProperties* map, const char* key);
char avs_prop_get_type(OmCEnvironment*, const om::server::FrameProperties* map, const char* key);
std::int64_t avs_prop_get_int(OmCEnvironment*, const om::server::FrameProperties* map, const char* key, int index,
                              int* error);
double avs_prop_get_float(OmCEnvironment*, const om::server::FrameProperties* map, const char* key, int index,
                          int* error);
const char* avs_prop_get_data(OmCEnvironment*, const om::server::FrameProperties* map, const char* key, int index,
                              int* error);
int avs_prop_get_data_size(OmCEnvironment*, const om::server::FrameProperties* map, const char* key, int index,
                           int* error);
int avs_prop_get_data_type_hint(OmCEnvironment*, const om::server::FrameProperties* map, const char* key, int index,
                                int* error);
const std::int64_t* avs_prop_get_int_array(OmCEnvironment*, const om::server::FrameProperties* map, const char* key,
                                           int* error);
const double* avs_prop_get_float_array(OmCEnvironment*, const om::server::FrameProperties* map, const char* key,
                                       int* error);
int avs_prop_delete_key(OmCEnvironment*, om::server::FrameProperties* map, const char* key);
void avs_clear_map(OmCEnvironment*, om::server::FrameProperties* map);
// append: 0 replaces the name's values, 1 adds after them, 2 makes the name with none.
int avs_prop_set_int(OmCEnvironment*, om::server::FrameProperties* map, const char* key, std::int64_t value,
                     int append);
int avs_prop_set_float(OmCEnvironment*, om::server::FrameProperties* map, const char* key, double value, int append);
// length < 0: up to the first zero byte. hint: 0 binary, 1 text, -1 unknown.
int avs_prop_set_data(OmCEnvironment*, om::server::FrameProperties* map, const char* key, const char* bytes,
                      int length, int append);
int avs_prop_set_data_h(OmCEnvironment*, om::server::FrameProperties* map, const char* key, const char* bytes,
                        int length, int hint, int append);
int avs_prop_set_int_array(OmCEnvironment*, om::server::FrameProperties* map, const char* key,
                           const std::int64_t* values, int size);
int avs_prop_set_float_array(OmCEnvironment*, om::server::FrameProperties* map, const char* key,
                             const double* values, int size);
}

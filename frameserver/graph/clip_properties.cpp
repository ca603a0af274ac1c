/*
 * Turns property values into words and keeps clip properties in a map keyed by the clip's address.
 * Each entry also holds a PClip, which keeps that address from being reused. The table's methods
 * lock the mutex, and get returns a copy that stays usable after the lock is released.
 */
#include "frameserver/graph/clip_properties.h"

namespace om::server {

std::string describe(FieldOrder order)
{
    switch (order) {
    case FieldOrder::Progressive: return "progressive";
    case FieldOrder::TopFirst: return "interlaced, top field first";
    case FieldOrder::BottomFirst: return "interlaced, bottom field first";
    case FieldOrder::Mixed: return "mixed";
    }
    // Reached only by a value outside the enumerators, which then reads like the default.
    return "progressive";
}

std::string describe(ChromaSiting siting)
{
    switch (siting) {
    case ChromaSiting::Unspecified: return "unspecified";
    case ChromaSiting::Center: return "centred";
    case ChromaSiting::Left: return "left (co-sited horizontally)";
    case ChromaSiting::TopLeft: return "top left";
    }
    return "unspecified";
}

std::string describe(SampleRange range)
{
    switch (range) {
    case SampleRange::Unknown: return "unknown";
    case SampleRange::Limited: return "limited";
    case SampleRange::Full: return "full";
    }
    return "unknown";
}

void PropertyTable::set(const PClip& clip, const ClipProperties& properties)
{
    std::lock_guard lock(mutex_);
    // Setting a clip again replaces its earlier properties.
    entries_[clip.get()] = {clip, properties};
}

ClipProperties PropertyTable::get(const PClip& clip) const
{
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(clip.get());
    return it == entries_.end() ? ClipProperties{} : it->second.second;
}

// Tells a clip recorded with default properties from one without an entry, which get cannot.
bool PropertyTable::has(const PClip& clip) const
{
    std::lock_guard lock(mutex_);
    return entries_.count(clip.get()) != 0;
}

} // namespace om::server

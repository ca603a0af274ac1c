#pragma once
// What a clip says about its pictures beyond size, rate and sample format: pixel
// aspect, field order, chroma siting, range and any other YUV4MPEG2 extension fields.
//
// They live beside the clips, not in VideoInfo, because the plugin interface has no
// place for them. Sources record theirs in a PropertyTable; every other clip takes
// the properties of its first clip argument, so the result of a script carries those
// of its first source.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "host/clip.h"

namespace om::server {

enum class FieldOrder { Progressive, TopFirst, BottomFirst, Mixed };
enum class ChromaSiting { Unspecified, Center, Left, TopLeft };
enum class SampleRange { Unknown, Limited, Full };

struct ClipProperties {
    unsigned aspectNumerator = 0; // 0:0 when unknown
    unsigned aspectDenominator = 0;
    FieldOrder fieldOrder = FieldOrder::Progressive;
    ChromaSiting chromaSiting = ChromaSiting::Unspecified;
    SampleRange range = SampleRange::Unknown;
    // Other X fields of a YUV4MPEG2 header, without the X, as they were read.
    std::vector<std::string> extensions;

    bool operator==(const ClipProperties&) const = default;
};

// Words for `ombrel info`.
std::string describe(FieldOrder order);
std::string describe(ChromaSiting siting);
std::string describe(SampleRange range);

// Properties of the clips made by one session. The clips are kept alive, so a
// pointer is never reused for another clip while the table exists.
class PropertyTable {
public:
    void set(const PClip& clip, const ClipProperties& properties);
    // The clip's properties, or the defaults when none were recorded.
    ClipProperties get(const PClip& clip) const;
    bool has(const PClip& clip) const;

private:
    mutable std::mutex mutex_;
    std::map<const IClip*, std::pair<PClip, ClipProperties>> entries_;
};

} // namespace om::server

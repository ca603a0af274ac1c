#pragma once
// The YUV4MPEG2 stream header: reading and writing it.

#include <cstdint>
#include <string>

#include "frameserver/graph/clip_properties.h"
#include "host/video_info.h"

namespace om::server {

class FrameProperties;

struct Y4MHeader {
    int width = 0;
    int height = 0;
    unsigned fpsNumerator = 25;
    unsigned fpsDenominator = 1;
    std::string colourSpace; // the C field without its letter; empty when absent
    int pixelType = VideoInfo::CS_YV12; // what the C field says
    // Interlacing (I), pixel aspect (A), chroma siting (from C), range (XCOLORRANGE)
    // and the other X fields.
    ClipProperties properties;

    VideoInfo info() const;
    // Bytes of one frame's samples (Y, then U and V at their subsampled size).
    std::int64_t frameBytes() const;
};

inline constexpr std::size_t y4mMaxHeaderLine = 4096;
inline constexpr const char* y4mConvertHint =
    "convert it with ffmpeg -i INPUT -pix_fmt yuv420p -f yuv4mpegpipe - | ombrel render SCRIPT ...";

// The colour spaces read and written, as ffmpeg names them: C420jpeg, C420mpeg2,
// C420paldv and C420 (8-bit 4:2:0), C422, C444, C411, Cmono, C420p10 ... C444p16
// (10, 12, 14, 16 bits) and Cmono10, Cmono12, Cmono16. 16-bit samples are little-endian.
extern const char* const y4mColourSpaces;

// Parses the header line (without its '\n'). Throws std::runtime_error with a
// message that starts with `name`: not a YUV4MPEG2 stream, a size that is missing,
// too large or that the subsampling cannot take, a bad frame rate, or a colour space
// not in y4mColourSpaces.
Y4MHeader parseY4MHeader(const std::string& line, const std::string& name);

// Checks a FRAME line (without its '\n'); throws naming the frame when it is not one.
void checkY4MFrameLine(const std::string& line, const std::string& name, int frame);

// Empty when clips of this format can be written as YUV4MPEG2; otherwise why not.
std::string y4mRefusal(const VideoInfo& vi);

// The header ombrel writes: the size, the rate, the colour space and the properties
// (an unknown aspect and range are left out; unspecified 4:2:0 siting is written as
// centred). vi's format must pass y4mRefusal.
std::string formatY4MHeader(const VideoInfo& vi, const ClipProperties& properties = {});

// The frame properties a stream's header gives frame n: _ColorRange (XCOLORRANGE),
// _ChromaLocation (the 4:2:0 siting, when the C field names one), _FieldBased (I, but
// Im, which has no code), _SARNum/_SARDen (A, when known), _DurationNum/_DurationDen
// and _AbsoluteTime (F).
void describeY4MFrame(const Y4MHeader& header, int n, FrameProperties& p);

// The clip's properties with what a frame says of its range, 4:2:0 siting and fields
// in their place: what a frame carries is what its samples are, while the clip's are
// those of its first source.
ClipProperties withFrameProperties(ClipProperties clip, const FrameProperties& frame, const VideoInfo& vi);

} // namespace om::server

#pragma once
// Opening a video file's demuxer under the rules of what VideoSource may read.
//
// By default only a plain local file is opened, and nothing it names: a playlist or list
// file (hls, dash, concat ...) is refused before it opens anything, and any other nested
// open is refused too. A user who wants more says so: `playlist` lets a file open the
// files it names in its own folder or below (file protocol only), and `protocols` lists
// further protocols (http, https ...) for the path itself and for what it names; "pipe"
// there lets pipe:0 read standard input when it is redirected from a file.

#include <string>

extern "C" {
struct AVFormatContext;
}

namespace om::server {

// FFmpeg's text for an error code.
std::string avError(int code);

struct InputRules {
    std::string protocols;  // comma-separated protocols beyond file; "" for plain files only
    bool playlist = false;  // a file may open the files it names, in its folder or below
};

// The protocols list checked and completed with what the named ones run on (https
// needs tls and tcp): returns the whitelist handed to FFmpeg, or throws
// std::invalid_argument saying which name is not accepted and what is.
std::string protocolWhitelist(const std::string& protocols);

// True when `path` starts with a protocol the rules allow beyond file ("https://...").
bool isAllowedUrl(const std::string& path, const InputRules& rules);

// Why `path` is not opened as the URL it looks like ("pipe:0", "http://..." without
// protocols naming http); "" when it is allowed or is no URL.
std::string urlRefusal(const std::string& path, const InputRules& rules);

// An opened demuxer (its header read), owning the context; throws std::runtime_error
// with the reason, without the file's name.
class VideoInput {
public:
    VideoInput(const std::string& path, const InputRules& rules);
    ~VideoInput();
    VideoInput(const VideoInput&) = delete;
    VideoInput& operator=(const VideoInput&) = delete;

    AVFormatContext* get() const { return format_; }

    // The first nested name refused so far and why ("" when none was): reading may fail
    // later for that reason.
    std::string refused() const;

    struct Guard; // what nested opens consult; it outlives every open of the context

private:
    AVFormatContext* format_ = nullptr;
    Guard* guard_ = nullptr;
};

} // namespace om::server

/*
 * Opens an FFmpeg demuxer while controlling which files and protocols it can reach. The VideoInput
 * constructor turns the rules into a whitelist, settles whether the path is a local file or a URL,
 * probes the format, and only then opens the demuxer. That open, and those the demuxer asks for
 * later, pass through Guard::open, which finds its Guard in the context's opaque pointer. The
 * Guard therefore has to be filled in before avformat_open_input runs and deleted after the
 * context is closed.
 */
#include "frameserver/sources/video_input.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavformat/avio.h>
}

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace om::server {

std::string avError(int code)
{
    // av_strerror writes a generic text even for a code it does not know, so the result is usable
    // for any failure.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

std::vector<std::string> splitList(const std::string& list)
{
    std::vector<std::string> names;
    std::string name;
    // The added comma ends the last name too, so no flush is needed after the loop: "http, https"
    // gives "http" and "https", while "" or ",," gives no names.
    for (const char c : list + ",") {
        if (c == ',') {
            if (!name.empty()) names.push_back(name);
            name.clear();
        } else if (c != ' ') {
            // Spaces are dropped wherever they stand, also inside a name: "ht tp" becomes "http".
            name += c;
        }
    }
    return names;
}

bool knownInputProtocol(const std::string& name)
{
    void* opaque = nullptr;
    // The 0 asks for input protocols, so a protocol FFmpeg can only write to is not found. The
    // opaque pointer carries the position from call to call and must start as null.
    while (const char* p = avio_enum_protocols(&opaque, 0))
        if (name == p) return true;
    return false;
}

// Demuxers whose files name other files to read.
bool isPlaylistFormat(const char* name)
{
    for (const char* p : {"hls", "dash", "concat", "imf"})
        if (std::strcmp(name, p) == 0) return true;
    return false;
}

// "scheme:" at the start of a name, as FFmpeg reads it; "" when there is none (a
// one-letter scheme is a drive letter, not a protocol).
std::string schemeOf(const std::string& path)
{
    const std::size_t colon = path.find(':');
    // A colon at position 0 or 1 gives no scheme, which covers ":x" as well as "C:x".
    if (colon == std::string::npos || colon < 2) return "";
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = path[i];
        // A slash or space before the colon rules a scheme out, so "clips/a:b.mp4" has none.
        // "movie:1.mp4" does yield "movie", and callers must still check whether that protocol is
        // allowed or known.
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.')) return "";
    }
    return path.substr(0, colon);
}

// Resolves symbolic links and ".." to an absolute path. The result is empty when the path cannot
// be resolved, for instance because it does not exist.
std::string realPath(const std::string& path)
{
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

} // namespace

// "https" gives "file,https,tls,tcp"; "" and "pipe" both give plain "file". A name given twice is
// repeated, which does no harm in a whitelist.
std::string protocolWhitelist(const std::string& protocols)
{
    std::string whitelist = "file";
    bool network = false;
    for (const std::string& name : splitList(protocols)) {
        if (name == "file" || name == "pipe") continue; // standard input is read as the file it is
        if (name == "fd")
            throw std::invalid_argument("cannot name \"fd\": VideoSource seeks, which a pipe cannot; name "
                                        "\"pipe\" to read standard input redirected from a file");
        if (!knownInputProtocol(name))
            throw std::invalid_argument("names \"" + name +
                                        "\", which is not a protocol of this system's FFmpeg libraries "
                                        "(give names such as \"http,https\", separated by commas)");
        whitelist += "," + name;
        network = true;
    }
    // What the named protocols run on: https is tls over tcp, http is tcp.
    if (network) whitelist += ",tls,tcp";
    return whitelist;
}

bool isAllowedUrl(const std::string& path, const InputRules& rules)
{
    const std::string scheme = schemeOf(path);
    // "file:" counts as no URL here, so the constructor takes such a path through its plain-file
    // checks, looking it up under its full name.
    if (scheme.empty() || scheme == "file") return false;
    // The user's own list is searched, not the finished whitelist: "pipe" appears only in the
    // former, and tls or tcp may have been added only to the latter.
    for (const std::string& name : splitList(rules.protocols))
        if (name == scheme) return true;
    return false;
}

std::string urlRefusal(const std::string& path, const InputRules& rules)
{
    const std::string scheme = schemeOf(path);
    // A scheme FFmpeg does not know is no refusal: "movie:1.mp4" may simply be the name of a file.
    if (scheme.empty() || scheme == "file" || isAllowedUrl(path, rules) || !knownInputProtocol(scheme)) return "";
    if (scheme == "pipe")
        return "is standard input, which VideoSource reads only with protocols=\"pipe\", and only when it is "
               "redirected from a file (< in.mp4): it seeks, which a pipe cannot";
    if (scheme == "fd") return "names a file descriptor, which VideoSource does not read";
    return "names the " + scheme + " protocol; VideoSource opens plain files unless protocols=\"" + scheme +
           "\" allows it";
}

struct VideoInput::Guard {
    InputRules rules;
    std::string whitelist;
    std::string folder;  // the real folder of a local file, ending in '/'; "" for a URL
    std::string refused; // the first nested name refused, and why
    std::string main;    // the file itself, opened through the same door once
    bool mainOpened = false;

    // Judges a nested name when playlists are enabled. Other protocols need only be on the
    // whitelist; local files must be regular files under the main file's real folder. A false
    // result leaves its reason in refused, which the constructor puts in its error message.
    bool allows(const std::string& url)
    {
        const char* protocol = avio_find_protocol_name(url.c_str());
        if (!protocol) {
            refused = url + " (no protocol of this system's FFmpeg libraries)";
            return false;
        }
        if (std::strcmp(protocol, "file") != 0) {
            // The whitelist is used here, so tls and tcp, which https opens underneath, pass along
            // with it.
            for (const std::string& name : splitList(whitelist))
                if (name == protocol) return true;
            refused = url + " (the " + protocol + " protocol, which protocols=\"" + protocol + "\" would allow)";
            return false;
        }
        // Without this check an empty folder would match as a prefix of every path below, and a
        // remote playlist could read local files.
        if (folder.empty()) {
            refused = url + " (a local file named by a file that is not local)";
            return false;
        }
        // realpath takes a path, not a URL, so the prefix is removed first.
        const std::string path = url.rfind("file:", 0) == 0 ? url.substr(5) : url;
        const std::string real = realPath(path);
        struct stat st {};
        if (real.empty() || stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            refused = url + " (not a plain file)";
            return false;
        }
        // Both sides are resolved paths, so a link or ".." leading out of the folder does not
        // match. The folder's closing slash matters: "/v/clips/" accepts "/v/clips/sub/a.ts" but
        // not "/v/clips2/a.ts".
        if (real.compare(0, folder.size(), folder) != 0) {
            refused = url + " (outside the folder " + folder + ")";
            return false;
        }
        return true;
    }

    // Installed as the context's io_open callback, so it must keep FFmpeg's signature and report
    // failure as a negative AVERROR code instead of throwing through C code.
    static int open(AVFormatContext* s, AVIOContext** pb, const char* url, int flags, AVDictionary** options)
    {
        Guard& g = *static_cast<Guard*>(s->opaque);
        // The main file is exempt from the playlist rules for one reading open. If a file names
        // itself, that second open is judged like any other nested name.
        if (!g.mainOpened && url == g.main && !(flags & AVIO_FLAG_WRITE)) {
            g.mainOpened = true;
        } else if (!g.rules.playlist || (flags & AVIO_FLAG_WRITE)) {
            if (g.refused.empty()) g.refused = url;
            return AVERROR(EPERM);
        } else if (!g.allows(url)) {
            return AVERROR(EPERM);
        }
        AVDictionary* o = nullptr;
        // Works on a copy because avio_open2 replaces the dictionary it is given. Setting the
        // whitelist afterwards overrides any value the demuxer passed along.
        if (options) av_dict_copy(&o, *options, 0);
        av_dict_set(&o, "protocol_whitelist", g.whitelist.c_str(), 0);
        const int r = avio_open2(pb, url, flags, &s->interrupt_callback, &o);
        av_dict_free(&o);
        return r;
    }
};

VideoInput::VideoInput(const std::string& path, const InputRules& rules) : guard_(new Guard)
{
    try {
        guard_->rules = rules;
        guard_->whitelist = protocolWhitelist(rules.protocols);
    } catch (const std::invalid_argument& e) {
        delete guard_;
        throw std::runtime_error(std::string("\"protocols\" ") + e.what());
    }
    std::string url = path;
    // The destructor does not run when a constructor throws, so the Guard is deleted here. The
    // message is already built by then, which lets callers include guard_->refused in it.
    auto fail = [&](const std::string& why) {
        delete guard_;
        throw std::runtime_error(why);
    };
    std::string file = path;
    if (schemeOf(path) == "pipe" && isAllowedUrl(path, rules)) {
        // Standard input redirected from a file is that file, and seeks; a pipe does not.
        if (path != "pipe:" && path != "pipe:0") fail("names a pipe other than standard input (pipe:0)");
        struct stat st {};
        if (fstat(0, &st) != 0 || !S_ISREG(st.st_mode))
            fail("standard input is a pipe or a terminal, which cannot seek: protocols=\"pipe\" reads standard "
                 "input only when it is redirected from a file (< in.mp4)");
        // From here standard input takes the plain-file route, and its folder becomes that of the
        // file redirected into it.
        file = "/dev/stdin";
    }
    // The first test catches redirected standard input, whose original path still counts as an
    // allowed URL.
    if (file != path || !isAllowedUrl(path, rules)) {
        // A plain file: what is named is a path, never a protocol ("a:b.mp4" is a file).
        struct stat st {};
        if (stat(file.c_str(), &st) != 0) {
            if (errno == ENOENT || errno == ENOTDIR) fail("no such file");
            fail(std::string("cannot open it: ") + std::strerror(errno));
        }
        if (S_ISDIR(st.st_mode)) fail("is a folder, not a video file");
        if (!S_ISREG(st.st_mode))
            fail("is not a plain file (a pipe, device or socket); VideoSource seeks in what it reads: save the "
                 "video to a file, or give YUV4MPEG2 to Y4MSource(\"-\") through a pipe");
        const std::string real = realPath(file);
        // Keeps everything up to the last slash: "/v/clips/a.mp4" gives "/v/clips/". If the path
        // did not resolve, npos + 1 wraps to 0 and the folder stays empty, so nested local files
        // are refused.
        guard_->folder = real.substr(0, real.rfind('/') + 1);
        // The prefix stops FFmpeg from reading a scheme out of the name: "a:b.mp4" is passed as
        // "file:a:b.mp4".
        url = "file:" + file;
    }

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", guard_->whitelist.c_str(), 0);
    // Probe first, so that a playlist is refused before it opens what it names.
    AVIOContext* probe = nullptr;
    int r = avio_open2(&probe, url.c_str(), AVIO_FLAG_READ, nullptr, &options);
    const AVInputFormat* demuxer = nullptr;
    if (r >= 0) {
        r = av_probe_input_buffer2(probe, &demuxer, url.c_str(), nullptr, 0, 0);
        avio_closep(&probe);
    }
    // Freeing also resets the pointer to null, so the same variable starts empty for the second
    // open.
    av_dict_free(&options);
    if (r < 0 || !demuxer) {
        if (r == AVERROR(ENOENT)) fail("no such file");
        // A result of 0 or more gets here only when no demuxer was found, which is reported like
        // invalid data.
        if (r == AVERROR_INVALIDDATA || r >= 0) fail("not a video file the FFmpeg libraries can read");
        fail("cannot open it: " + avError(r));
    }
    if (isPlaylistFormat(demuxer->name) && !rules.playlist)
        fail(std::string("is a playlist (") + demuxer->name +
             ") that names other files; VideoSource reads them only when told: playlist=true opens the files "
             "it names in its folder or below");

    // Allocated here so that the callback and Guard are in place before the header is read, since
    // a demuxer may open further files while reading it.
    format_ = avformat_alloc_context();
    if (!format_) {
        delete guard_;
        throw std::bad_alloc();
    }
    guard_->main = url;
    format_->opaque = guard_;
    format_->io_open = &Guard::open;
    av_dict_set(&options, "protocol_whitelist", guard_->whitelist.c_str(), 0);
    // Passing the probed demuxer makes FFmpeg open the format that was checked above instead of
    // detecting it again.
    r = avformat_open_input(&format_, url.c_str(), demuxer, &options);
    av_dict_free(&options);
    if (r < 0) {
        // avformat_open_input has freed the context.
        if (!guard_->refused.empty())
            fail("names another file, " + guard_->refused + ", which VideoSource does not open" +
                 (rules.playlist ? "" : "; playlist=true opens the files it names in its folder or below"));
        // A concat list checks the names it holds itself, refusing absolute names and "..".
        if (r == AVERROR(EPERM))
            fail("names a file outside its folder, which VideoSource does not open (playlist=true opens the files "
                 "a playlist names in its folder or below)");
        // An mp4 whose index is written last loses it when the file is cut short.
        if (r == AVERROR_INVALIDDATA && std::strncmp(demuxer->name, "mov,", 4) == 0)
            fail("is an mp4 or mov file without its index (the moov box), as one cut short before its end is; it "
                 "cannot be read");
        if (r == AVERROR_INVALIDDATA) fail("not a video file the FFmpeg libraries can read");
        fail("cannot open it: " + avError(r));
    }
}

std::string VideoInput::refused() const
{
    return guard_->refused;
}

VideoInput::~VideoInput()
{
    // Closing comes first because the context still points to the Guard through opaque.
    avformat_close_input(&format_);
    delete guard_;
}

} // namespace om::server

#pragma once
// Where the clips a script's calls make join the graph: each gets the properties of
// its first clip input (unless its function recorded its own), a cache in front of it
// (unless it only hands on another clip's frames), and its depth, the number of calls
// between it and the sources.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "frameserver/graph/clip_properties.h"
#include "frameserver/graph/frame_cache.h"
#include "host/value.h"

namespace om::server {

// How many calls may lie between a script's clip and its sources: producing a frame
// recurses through every one of them on the rendering thread's stack.
inline constexpr int maxGraphDepth = 1000;

// The call a clip comes from, as its cache reports errors.
struct CallSite {
    std::string where;    // "file:line:column"
    std::string function; // its name
    bool forwardsFrames = false; // no cache: the clip hands on its input's frames
};

class GraphBuilder {
public:
    // The state the caches of every evaluation of one script share, one per cache in
    // the order they are made.
    using CachePlaces = std::vector<std::shared_ptr<CachedClip::Shared>>;

    GraphBuilder() = default;
    // copy: an earlier evaluation filled places in.
    GraphBuilder(CachePlaces& places, bool copy) : places_(&places), copy_(copy) {}

    void setProperties(PropertyTable* table) { properties_ = table; }
    // Forgets every clip's depth (a new evaluation).
    void clear() { depths_.clear(); }

    // The depth a clip made from these values would have: one more than the deepest of
    // them, where a value that is no clip counts 0 and a clip not made here 1.
    int depthOver(const std::vector<AVSValue>& inputs) const;
    // The clip as it joins the graph at that depth; inputs as given to depthOver.
    PClip add(PClip made, int depth, const std::vector<AVSValue>& inputs, const CallSite& site);
    // A clip that joined the graph in an earlier evaluation, now at this depth.
    void remember(const PClip& clip, int depth) { depths_[clip.operator->()] = depth; }

private:
    int depthOf(const AVSValue& v) const;

    CachePlaces* places_ = nullptr;
    bool copy_ = false;
    std::size_t cachesMade_ = 0;
    PropertyTable* properties_ = nullptr;
    std::unordered_map<const void*, int> depths_; // by the clip's address
};

} // namespace om::server

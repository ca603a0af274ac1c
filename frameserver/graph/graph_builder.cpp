/*
 * Gives a newly made clip its properties, its cache and its depth, in that order, and returns the
 * clip that later calls will see. Depths are filed under that returned clip's address, so
 * depthOver recognises an input only in the form add gave back.
 */
#include "frameserver/graph/graph_builder.h"

#include <algorithm>

#include "frameserver/env/pixel_format.h"

namespace om::server {

int GraphBuilder::depthOf(const AVSValue& v) const
{
    if (!v.IsClip()) return 0;
    const auto it = depths_.find(v.AsClip().operator->());
    return it == depths_.end() ? 1 : it->second;
}

int GraphBuilder::depthOver(const std::vector<AVSValue>& inputs) const
{
    int depth = 0;
    for (const AVSValue& v : inputs) depth = std::max(depth, depthOf(v));
    return depth + 1;
}

PClip GraphBuilder::add(PClip made, int depth, const std::vector<AVSValue>& inputs, const CallSite& site)
{
    if (properties_ && !properties_->has(made)) {
        for (const AVSValue& a : inputs)
            if (a.IsClip()) {
                properties_->set(made, properties_->get(a.AsClip()));
                break;
            }
    }
    if (!site.forwardsFrames) {
        std::shared_ptr<CachedClip::Shared> shared;
        bool copy = false;
        if (places_) {
            const std::size_t k = cachesMade_++;
            // Caches are matched by the order they are made in, so the k-th cache of every
            // evaluation shares place k. A copy that makes more caches than there are places has
            // nothing to rely on there and learns for itself.
            copy = copy_ && k < places_->size();
            if (k >= places_->size()) places_->push_back(std::make_shared<CachedClip::Shared>());
            shared = (*places_)[k];
            shared->frameBytes = packedFrameBytes(made->GetVideoInfo());
        }
        const PClip cached(new CachedClip(made, site.where, site.function, std::move(shared), copy));
        if (properties_) properties_->set(cached, properties_->get(made));
        made = cached;
    }
    depths_[made.operator->()] = depth;
    return made;
}

} // namespace om::server

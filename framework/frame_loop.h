#pragma once
// What every binding does for a filter over its host's frames: adapt the plane modes
// to the frame layout once, and per frame fetch the frames the layout names, prepare
// the destination and run the plane loop.

#include <utility>

#include "framework/filter.h"
#include "framework/frame_layout.h"

namespace om {

// Once, when the filter is served: modes that copy from a frame the layout does not
// read (or that already holds the copy) are rewritten.
template <class F>
void adaptModesToLayout(F& filter)
{
    if (F::layout.inPlace()) filter.rewriteModesForInPlace();
    filter.leaveModesWithoutSource(F::layout.hasSource(1), F::layout.hasSource(2));
}

// Frames is a binding's view of its host. It provides
//   Frame fetch(int clipIndex, int n)   a frame of clip 0 (the first), 1 or 2
//   Frame newFrame(const Frame* props)  a writable frame of the first clip's format,
//                                       with the frame properties of *props where
//                                       the host has them (null: none)
//   void makeWritable(Frame&)
//   FramePlanes writePlanes(const Frame&), SourceFramePlanes readPlanes(const Frame&)
// where Frame is a handle that releases its frame when destroyed. A failure leaves by
// the binding's own means (the host's exception, or one the binding catches).
template <class F, class Frames>
auto renderFrame(F& filter, Frames& host, int n)
{
    using Frame = decltype(host.newFrame(nullptr));
    Frame frames[4];
    FramePlanes destination;
    // A new frame carries the properties of the first clip's frame it is made from.
    const Frame* propertySource = nullptr;
    // The sources first, the frame written last: a chain of filters then holds its new
    // frames one at a time, not one per filter while the sources are fetched.
    for (const int s : {1, 2, 3, 0}) {
        const FrameSlot& slot = F::layout.slots[s];
        switch (slot.role) {
        case SlotRole::Source:
            frames[s] = host.fetch(slot.clipIndex, n + slot.frameOffset);
            if (slot.clipIndex == 0 && !propertySource) propertySource = &frames[s];
            break;
        case SlotRole::NewFrame:
            frames[s] = host.newFrame(propertySource);
            destination = host.writePlanes(frames[s]);
            // Hosts hand out frames holding whatever was there before.
            filter.clearUnwritten(destination);
            break;
        case SlotRole::InPlace:
            frames[s] = host.fetch(slot.clipIndex, n + slot.frameOffset);
            host.makeWritable(frames[s]);
            destination = host.writePlanes(frames[s]);
            break;
        case SlotRole::Empty: break;
        }
    }
    filter.processPlanes(destination, host.readPlanes(frames[1]), host.readPlanes(frames[2]),
                         host.readPlanes(frames[3]));
    return std::move(frames[0]);
}

} // namespace om

#pragma once
// A counted handle to a clip of a known class, for host code and tests that call
// members beyond IClip's. It counts through an ordinary PClip.

#include <utility>

#include "host/clip.h"

namespace om {

template <class T>
class Ref {
public:
    Ref() = default;
    Ref(T* p) : clip_(p) {}
    Ref(std::nullptr_t) {}

    T* get() const { return static_cast<T*>(clip_.get()); }
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return static_cast<bool>(clip_); }
    operator PClip() const { return clip_; }
    const PClip& clip() const { return clip_; }

private:
    PClip clip_;
};

} // namespace om

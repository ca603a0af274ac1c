#pragma once
// The counted handle behind PClip and PVideoFrame: one pointer; copying adds a count,
// destruction drops one. The copy constructor and destructor are user-written, so a
// handle is passed and returned through memory, as hosts expect.

template <class T>
class CountedHandle {
public:
    CountedHandle() : p(nullptr) {}
    CountedHandle(decltype(nullptr)) : p(nullptr) {}
    CountedHandle(T* x) : p(x) { if (p) p->AddRef(); }
    CountedHandle(const CountedHandle& x) : p(x.p) { if (p) p->AddRef(); }
    CountedHandle(CountedHandle&& x) noexcept : p(x.p) { x.p = nullptr; }
    ~CountedHandle() { if (p) p->Release(); }

    CountedHandle& operator=(const CountedHandle& x)
    {
        set(x.p);
        return *this;
    }
    CountedHandle& operator=(CountedHandle&& x) noexcept
    {
        if (this != &x) {
            T* old = p;
            p = x.p;
            x.p = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    CountedHandle& operator=(T* x)
    {
        set(x);
        return *this;
    }

    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
    bool operator!() const { return p == nullptr; }
    bool operator==(const CountedHandle& o) const { return p == o.p; }

protected:
    void set(T* x)
    {
        // Count the new one first: x may be held only through the old one.
        if (x) x->AddRef();
        T* old = p;
        p = x;
        if (old) old->Release();
    }

    T* p;
};

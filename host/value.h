#pragma once
// Script values: a 2-byte type code, a 2-byte array size and an 8-byte payload
// (16 bytes on x86-64, 8 on 32-bit Windows).
//
// A value owns a count of the clip it holds, nothing else: strings point into the
// host's string store (or other storage that outlives the value), arrays point to
// elements their maker keeps. The copy constructor and destructor are user-written, so
// values are passed and returned through memory, and a by-value argument is
// destroyed by the side the platform's convention names.

#include "host/clip.h"

class AVSValue {
public:
    AVSValue() : type('v'), array_size(0), clip(nullptr) {}
    AVSValue(IClip* c) : type('c'), array_size(0), clip(c) { if (c) c->AddRef(); }
    AVSValue(const PClip& c) : type('c'), array_size(0), clip(c.GetPointerWithAddRef()) {}
    AVSValue(bool b) : type('b'), array_size(0), clip(nullptr) { boolean = b; }
    AVSValue(int i) : type('i'), array_size(0), clip(nullptr) { integer = i; }
    AVSValue(float f) : type('f'), array_size(0), clip(nullptr) { floating_pt = f; }
    AVSValue(double f) : type('f'), array_size(0), clip(nullptr) { floating_pt = static_cast<float>(f); }
    // Not copied: s must outlive the value.
    AVSValue(const char* s) : type('s'), array_size(0), clip(nullptr) { string = s; }
    // Not copied: the elements must outlive the value.
    AVSValue(const AVSValue* a, int size) : type('a'), array_size(static_cast<short>(size)), clip(nullptr)
    {
        array = a;
    }
    AVSValue(const AVSValue& v) : type('v'), array_size(0), clip(nullptr) { assign(v); }
    ~AVSValue() { if (IsClip() && clip) clip->Release(); }
    AVSValue& operator=(const AVSValue& v)
    {
        assign(v);
        return *this;
    }

    bool Defined() const { return type != 'v'; }
    bool IsClip() const { return type == 'c'; }
    bool IsBool() const { return type == 'b'; }
    bool IsInt() const { return type == 'i'; }
    // An integer is a float too: a host hands `2` to a float parameter as an integer.
    bool IsFloat() const { return type == 'f' || type == 'i'; }
    bool IsString() const { return type == 's'; }
    bool IsArray() const { return type == 'a'; }
    char Type() const { return static_cast<char>(type); }

    // The wrong type gives an empty result rather than whatever the payload holds.
    PClip AsClip() const { return IsClip() ? PClip(clip) : PClip(); }
    bool AsBool() const { return IsBool() && boolean; }
    int AsInt() const { return IsInt() ? integer : 0; }
    float AsFloat() const { return type == 'f' ? floating_pt : IsInt() ? static_cast<float>(integer) : 0.0f; }
    const char* AsString() const { return IsString() ? string : nullptr; }

    bool AsBool(bool def) const { return IsBool() ? boolean : def; }
    int AsInt(int def) const { return IsInt() ? integer : def; }
    double AsFloat(double def) const { return IsFloat() ? AsFloat() : def; }
    const char* AsString(const char* def) const { return IsString() ? string : def; }

    int ArraySize() const { return IsArray() ? array_size : 1; }
    // Element index of an array; anything else (or an index outside it) is the value itself.
    const AVSValue& operator[](int index) const
    {
        return IsArray() && index >= 0 && index < array_size ? array[index] : *this;
    }

private:
    void assign(const AVSValue& v)
    {
        // Count the new clip before releasing the old one: v may be the only holder.
        if (v.IsClip() && v.clip) v.clip->AddRef();
        if (IsClip() && clip) clip->Release();
        type = v.type;
        array_size = v.array_size;
        switch (v.type) {
        case 'b': boolean = v.boolean; break;
        case 'i': integer = v.integer; break;
        case 'f': floating_pt = v.floating_pt; break;
        case 's': string = v.string; break;
        case 'a': array = v.array; break;
        default: clip = v.clip; break; // clips, and payloads of types this interface predates
        }
    }

    short type;
    short array_size;
    union {
        IClip* clip;
        bool boolean;
        int integer;
        float floating_pt;
        const char* string;
        const AVSValue* array;
    };
};

#pragma once
// Script values: undefined, clip, bool, int, float, string or an array of values.
// A value owns its content (strings and arrays are copied), so a plugin may keep or
// drop one without asking the host how long it lives.

#include <memory>
#include <string>
#include <vector>

#include "clip.h"

class AVSValue {
public:
    AVSValue() = default;
    AVSValue(const PClip& c) : type_(c ? 'c' : 'v'), clip_(c) {}
    AVSValue(IClip* c) : AVSValue(PClip(c)) {}
    AVSValue(bool b) : type_('b'), bool_(b) {}
    AVSValue(int i) : type_('i'), int_(i) {}
    AVSValue(float f) : type_('f'), float_(f) {}
    AVSValue(double f) : type_('f'), float_(static_cast<float>(f)) {}
    AVSValue(const char* s) : type_(s ? 's' : 'v'), string_(s ? s : "") {}
    AVSValue(std::string s) : type_('s'), string_(std::move(s)) {}
    AVSValue(const AVSValue* values, int size)
        : type_('a'), array_(std::make_shared<std::vector<AVSValue>>(values, values + size)) {}
    AVSValue(std::vector<AVSValue> values)
        : type_('a'), array_(std::make_shared<std::vector<AVSValue>>(std::move(values))) {}

    bool Defined() const { return type_ != 'v'; }
    bool IsClip() const { return type_ == 'c'; }
    bool IsBool() const { return type_ == 'b'; }
    bool IsInt() const { return type_ == 'i'; }
    // An integer is also a float, as scripts expect.
    bool IsFloat() const { return type_ == 'f' || type_ == 'i'; }
    bool IsString() const { return type_ == 's'; }
    bool IsArray() const { return type_ == 'a'; }
    char Type() const { return type_; }

    PClip AsClip() const { return IsClip() ? clip_ : PClip(); }
    bool AsBool() const { return IsBool() && bool_; }
    int AsInt() const { return IsInt() ? int_ : 0; }
    float AsFloat() const { return type_ == 'f' ? float_ : type_ == 'i' ? static_cast<float>(int_) : 0.0f; }
    const char* AsString() const { return IsString() ? string_.c_str() : nullptr; }

    int ArraySize() const { return IsArray() ? static_cast<int>(array_->size()) : 1; }
    // Element k of an array; a value that is not an array is its own element 0.
    const AVSValue& operator[](int k) const
    {
        static const AVSValue undefined;
        if (IsArray()) return k >= 0 && k < static_cast<int>(array_->size()) ? (*array_)[k] : undefined;
        return k == 0 ? *this : undefined;
    }

private:
    char type_ = 'v';
    bool bool_ = false;
    int int_ = 0;
    float float_ = 0.0f;
    PClip clip_;
    std::string string_;
    // Arrays are immutable once built, so copies may share them.
    std::shared_ptr<const std::vector<AVSValue>> array_;
};

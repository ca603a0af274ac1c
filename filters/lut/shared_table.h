#pragma once
// Lookup tables shared by every filter built from the same expression text.
//
// A host that renders on several threads builds the same filter once per thread, and
// an om_lutxy table costs 65,536 evaluations of its expression: the first filter
// builds it, the others (and any other call with the same text) take the same
// immutable table. A table lives while a filter holds it; the registry behind this
// takes a lock only to find or add an entry, and a table is built outside it, once,
// while other filters wanting the same one wait.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace om {

class SharedTable {
public:
    using Bytes = std::vector<std::uint8_t>;

    // The table of `kind` ("lut", "lutxy": what the text is evaluated over) and
    // `text`: the one some filter holds already, or the result of build().
    static SharedTable get(const std::string& kind, const std::string& text, const std::function<Bytes()>& build);

    SharedTable() = default;
    bool empty() const { return !bytes_ || bytes_->empty(); }
    std::size_t size() const { return bytes_ ? bytes_->size() : 0; }
    const std::uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }
    std::uint8_t operator[](std::size_t i) const { return (*bytes_)[i]; }
    // Filters holding this same table share it: for tests.
    bool sameAs(const SharedTable& other) const { return bytes_ && bytes_ == other.bytes_; }

private:
    explicit SharedTable(std::shared_ptr<const Bytes> bytes) : bytes_(std::move(bytes)) {}
    std::shared_ptr<const Bytes> bytes_;
};

} // namespace om

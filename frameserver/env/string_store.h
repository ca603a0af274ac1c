#pragma once
// Strings that live as long as the environment: what SaveString, Sprintf and error
// messages hand out. Safe to use from several threads.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace om::server {

class StringStore {
public:
    // A zero-terminated copy of text.
    char* save(std::string_view text);
    std::size_t count() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<char[]>> strings_;
};

} // namespace om::server

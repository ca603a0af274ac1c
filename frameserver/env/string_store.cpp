/*
 * Gives each text its own heap array, so when the vector grows only the owning pointers move and
 * addresses already handed out stay valid.
 */
#include "frameserver/env/string_store.h"

#include <cstring>

namespace om::server {

char* StringStore::save(std::string_view text)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    if (!text.empty()) std::memcpy(copy.get(), text.data(), text.size());
    copy[text.size()] = '\0';
    // Taken before the move below, which leaves copy null.
    char* out = copy.get();
    std::lock_guard lock(mutex_);
    strings_.push_back(std::move(copy));
    return out;
}

std::size_t StringStore::count() const
{
    std::lock_guard lock(mutex_);
    return strings_.size();
}

} // namespace om::server

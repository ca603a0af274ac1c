#include "filters/lut/shared_table.h"

#include <map>
#include <mutex>
#include <utility>

namespace om {

namespace {

struct Slot {
    std::once_flag built;
    SharedTable::Bytes bytes;
};

struct Registry {
    std::mutex mutex;
    std::map<std::pair<std::string, std::string>, std::weak_ptr<Slot>> slots;
};

// Destroyed with the library: a host that unloads the plugin would otherwise lose the
// only pointer to it. Tables outlive it safely, since a filter holds its slot itself
// and only get() uses the registry.
Registry& registry()
{
    static Registry r;
    return r;
}

} // namespace

SharedTable SharedTable::get(const std::string& kind, const std::string& text, const std::function<Bytes()>& build)
{
    std::shared_ptr<Slot> slot;
    {
        Registry& r = registry();
        const std::lock_guard lock(r.mutex);
        std::weak_ptr<Slot>& entry = r.slots[{kind, text}];
        slot = entry.lock();
        if (!slot) {
            // Tables no filter holds any more are forgotten as new ones come.
            std::erase_if(r.slots, [](const auto& e) { return e.second.expired(); });
            slot = std::make_shared<Slot>();
            r.slots[{kind, text}] = slot;
        }
    }
    // A build that throws (out of memory) leaves the slot to the next filter.
    std::call_once(slot->built, [&] { slot->bytes = build(); });
    const Bytes* bytes = &slot->bytes;
    return SharedTable(std::shared_ptr<const Bytes>(std::move(slot), bytes));
}

} // namespace om

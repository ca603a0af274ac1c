/*
 * Fills the table of host functions, then registers the filters of AllFilters through it in table
 * order. Each row carries its filter's own createFilterC instance, which the host calls later to
 * make a clip.
 */
#include "plugin/c/registry.h"

#include <string>

#include "filters/filter_list.h"
#include "plugin/c/c_filter.h"
#include "plugin/description.h"

namespace om::cbinding {

namespace {

struct Entry {
    const char* scriptName;
    Signature (*signature)();
    OmCApplyFn create;
};

constexpr auto entries = AllFilters::table<Entry>(
    []<class F>() { return Entry{F::scriptName, &F::signature, &createFilterC<F>}; });

} // namespace

const char* registerFilters(OmCEnvironment* env, const void* hostCode)
{
    // Non-null means a required function is missing; returning here keeps add_function and the
    // later callbacks from calling through a null pointer.
    if (lookUpHostFunctions(hostCode, host))
        return "Ombrel: this host lacks functions of the C interface; no filter was registered";
    try {
        for (const Entry& e : entries) {
            const std::string params = hostParamString(e.signature());
            host.add_function(env, e.scriptName, params.c_str(), e.create, nullptr);
        }
    } catch (...) {
        return "Ombrel: out of memory; not every filter was registered";
    }
    return pluginDescription;
}

} // namespace om::cbinding

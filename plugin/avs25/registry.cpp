/*
 * Builds a constant table with one row per filter type in AllFilters, then passes the rows to the
 * host in table order and returns the description text for the entry point to hand back.
 */
#include "plugin/avs25/registry.h"

#include <string>

#include "filters/filter_list.h"
#include "framework/create_filter.h"

namespace om {

namespace {

constexpr auto entries = AllFilters::table<RegistryEntry>(
    []<class F>() { return RegistryEntry{F::scriptName, &F::signature, &createFilter<F>}; });

} // namespace

std::span<const RegistryEntry> registry()
{
    return entries;
}

const char* registerFilters(IScriptEnvironment* env)
{
    for (const RegistryEntry& e : entries) {
        const std::string params = hostParamString(e.signature());
        const std::string name = e.scriptName;
        env->AddFunction(name.c_str(), params.c_str(), e.create, nullptr);
    }
    return pluginDescription;
}

} // namespace om

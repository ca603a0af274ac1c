/*
 * Keeps the plugin's filters in one constant table and registers them with the host by walking it
 * from first to last. Each row pairs a script name with the function that yields its signature and
 * the createFilter instance that the host is given as the creation callback.
 */
#include "plugin/registry.h"

#include <array>
#include <string>

#include "filters/edge/convolution.h"
#include "filters/edge/edge.h"
#include "filters/edge/hysteresis.h"
#include "filters/lut/lut.h"
#include "filters/lut/lutxy.h"
#include "filters/morphology/average.h"
#include "filters/morphology/extremum.h"
#include "filters/pointwise/binarize.h"
#include "filters/pointwise/invert.h"
#include "filters/pointwise/logic.h"
#include "filters/pointwise/merge.h"
#include "filters/temporal/motion.h"
#include "framework/create_filter.h"

namespace om {

namespace {

// Both addresses must convert to plain function pointers, so a filter's signature has to be a
// static member taking no arguments.
template <class F>
constexpr RegistryEntry entry()
{
    return {F::scriptName, &F::signature, &createFilter<F>};
}

// The order is part of the plugin's interface: hosts list functions in it.
constexpr RegistryEntry entries[] = {
    entry<Binarize>(),
    entry<Invert>(),
    entry<Logic>(),
    entry<Merge>(),
    entry<Convolution>(),
    entry<Lut>(),
    entry<Lutxy>(),
    entry<Edge>(),
    entry<Motion>(),
    entry<Hysteresis>(),
    entry<Expand>(),
    entry<Inpand>(),
    entry<Inflate>(),
    entry<Deflate>(),
};

} // namespace

// The span points into a table of static lifetime, so callers may keep it.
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

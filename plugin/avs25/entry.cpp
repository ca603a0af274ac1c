// The 2.5 binding's entry point.

#include "host/plugin_interface.h"
#include "plugin/avs25/registry.h"

OM_PLUGIN_EXPORT const char* OM_CC AvisynthPluginInit2(IScriptEnvironment* env)
{
    return om::registerFilters(env);
}

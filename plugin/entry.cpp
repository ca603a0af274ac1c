// The only symbol the plugin exports.

#include "host/plugin_interface.h"
#include "plugin/registry.h"

OM_PLUGIN_EXPORT const char* OM_CC AvisynthPluginInit2(IScriptEnvironment* env)
{
    return om::registerFilters(env);
}

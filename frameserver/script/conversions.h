#pragma once
// The built-ins that change a clip's format: ConvertBits, ConvertToY, ConvertToY8,
// ConvertToYUV444, ConvertToYUV422, ConvertToYUV420 and ConvertToYV411.

#include "frameserver/env/environment.h"
#include "frameserver/script/builtins.h"

namespace om::server {

void registerConversions(Environment& env, BuiltinContext& context);

} // namespace om::server

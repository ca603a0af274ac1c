#pragma once
// The built-ins that change a clip's format: ConvertBits, ConvertToY, ConvertToY8,
// ConvertToYUV444, ConvertToYUV422, ConvertToYUV420, ConvertToYV411, and for 8-bit
// clips ConvertToYV24, ConvertToYV16 and ConvertToYV12.

#include "frameserver/env/environment.h"
#include "frameserver/script/builtins.h"

namespace om::server {

void registerConversions(Environment& env, BuiltinContext& context);

} // namespace om::server

#pragma once
// The host's processor feature bits (HostCpuFlags), read with cpuid.

namespace om::server {

int detectHostCpuFlags();

} // namespace om::server

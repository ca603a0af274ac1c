#pragma once
// The host's processor feature bits (HostCpuFlags), read with cpuid.

namespace om::host {

int detectHostCpuFlags();

} // namespace om::host

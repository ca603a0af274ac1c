# How om_ombrel.dll is linked for Windows with MinGW-w64.
#
# Runtime: libstdc++ is linked in, so the DLL never meets another libstdc++-6.dll in a
# host's folder.
#
# libgcc (the unwinder): with the C entry points alone, no exception crosses into or
# out of the DLL, so everything is linked in and the DLL ships alone. With the 2.5 entry
# point the host's ThrowError throws through our frames:
# - 64-bit unwinding is Windows' own SEH walk over every module's unwind tables, so a
#   static libgcc (and winpthread) unwinds through and from any host.
# - 32-bit MinGW uses DWARF unwinding, which only sees the frames registered with the
#   unwinder that is doing the walk. Our startup code registers our frames with the
#   host's libgcc_s_dw2-1.dll when the host has loaded one; the shared libgcc makes our
#   own throws walk with that same unwinder, so a throw crosses the boundary either way.
#   A MinGW-built host ships that DLL (and libwinpthread-1.dll, which it needs); we ship
#   both beside ours as well.
#
# Exports: a .def file lists each entry point under every name a host looks it up by.
set(with_cpp25 OFF)
if(OMBREL_BINDINGS STREQUAL "both" OR OMBREL_BINDINGS STREQUAL "2.5")
  set(with_cpp25 ON)
endif()
set(with_c OFF)
if(OMBREL_BINDINGS STREQUAL "both" OR OMBREL_BINDINGS STREQUAL "c")
  set(with_c ON)
endif()

# crossing: exceptions cross the DLL's boundary (the 2.5 entry point).
function(ombrel_windows_runtime target crossing)
  target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--no-undefined)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8 OR NOT crossing)
    target_link_options(${target} PRIVATE -static-libgcc -static)
  else()
    target_link_options(${target} PRIVATE -shared-libgcc)
  endif()
endfunction()

ombrel_windows_runtime(om_ombrel ${with_cpp25})

# 64-bit hosts and the plain convention look the names up undecorated. 32-bit hosts
# built with MSVC (and classic hosts) try AvisynthPluginInit2, then
# _AvisynthPluginInit2@4 (hosts built with MinGW: _AvisynthPluginInit2, then
# AvisynthPluginInit2@4), and for the C entry points _name@4, name@4, then name: every
# alias names the one standard-call function.
set(def "; Written by cmake/windows-plugin.cmake.\nEXPORTS\n")
set(entries)
if(with_cpp25)
  list(APPEND entries AvisynthPluginInit2)
endif()
if(with_c)
  list(APPEND entries avisynth_c_plugin_init avisynth_c_plugin_init2)
endif()
foreach(e IN LISTS entries)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8 OR (OMBREL_C_PLAIN_CONVENTION AND NOT e STREQUAL "AvisynthPluginInit2"))
    string(APPEND def "  ${e}\n")
  elseif(e STREQUAL "AvisynthPluginInit2")
    string(APPEND def "  ${e} = ${e}@4\n  _${e} = ${e}@4\n  _${e}@4 = ${e}@4\n  ${e}@4\n")
  else()
    string(APPEND def "  ${e} = ${e}@4\n  _${e}@4 = ${e}@4\n  ${e}@4\n")
  endif()
endforeach()
file(WRITE ${PROJECT_BINARY_DIR}/om_ombrel.def "${def}")
target_sources(om_ombrel PRIVATE ${PROJECT_BINARY_DIR}/om_ombrel.def)

# The exception-crossing probe, run under wine by tools/windows/test.sh.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows/unwind ${PROJECT_BINARY_DIR}/unwind)

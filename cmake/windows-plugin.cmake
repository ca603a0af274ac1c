# How om_ombrel.dll is linked for Windows with MinGW-w64.
#
# Runtime: libstdc++ is linked in, so the DLL never meets another libstdc++-6.dll in a
# host's folder.
#
# libgcc (the unwinder) differs by target, because the host's ThrowError throws through
# our frames:
# - 64-bit unwinding is Windows' own SEH walk over every module's unwind tables, so a
#   static libgcc (and winpthread) unwinds through and from any host: the 64-bit DLL
#   ships alone.
# - 32-bit MinGW uses DWARF unwinding, which only sees the frames registered with the
#   unwinder that is doing the walk. Our startup code registers our frames with the
#   host's libgcc_s_dw2-1.dll when the host has loaded one; the shared libgcc makes our
#   own throws walk with that same unwinder, so a throw crosses the boundary either way.
#   A MinGW-built host ships that DLL (and libwinpthread-1.dll, which it needs); we ship
#   both beside ours as well.
#
# Exports: the .def file lists the entry point under every name a host looks it up by.
function(ombrel_windows_runtime target)
  target_link_options(${target} PRIVATE -static-libstdc++ -Wl,--no-undefined)
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    target_link_options(${target} PRIVATE -static-libgcc -static)
  else()
    target_link_options(${target} PRIVATE -shared-libgcc)
  endif()
endfunction()

ombrel_windows_runtime(om_ombrel)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  target_sources(om_ombrel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/om_ombrel-x64.def)
else()
  target_sources(om_ombrel PRIVATE ${CMAKE_CURRENT_LIST_DIR}/om_ombrel-x86.def)
endif()

# The exception-crossing probe, run under wine by tools/windows/test.sh.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/windows/unwind ${PROJECT_BINARY_DIR}/unwind)

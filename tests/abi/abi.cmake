# host/ against the host's binary interface, written down as a table of facts
# (host_abi_facts.txt): no host needed. The probe is also compared with the host's own
# header when an AviSynth+ prefix is given (realhost.cmake).
set(abi_dir ${CMAKE_CURRENT_SOURCE_DIR}/abi)
add_executable(abi_probe_ours ${abi_dir}/abi_probe_ours.cpp)
target_include_directories(abi_probe_ours PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(abi_probe_ours PRIVATE -Wno-invalid-offsetof)
# The table's first column is x86-64 Linux; the 32-bit Windows column is checked by
# tests/windows/msvc_layout.py.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$"
   AND CMAKE_SIZEOF_VOID_P EQUAL 8)
  add_test(NAME abi_layout_facts
           COMMAND ${abi_dir}/check_facts.sh ${abi_dir}/host_abi_facts.txt $<TARGET_FILE:abi_probe_ours>)
endif()

# Tests inside the real frame server, AviSynth+, when the user names its install prefix
# (an AviSynth+ installed by hand: docs/avisynthplus.md). Without it they are left out.
set(OMBREL_AVISYNTH_PREFIX "$ENV{OMBREL_AVISYNTH_PREFIX}" CACHE PATH
    "AviSynth+ install prefix for the tests inside the real host (empty: those tests are left out)")
if(NOT OMBREL_AVISYNTH_PREFIX)
  message(STATUS "AviSynth+ not given (set OMBREL_AVISYNTH_PREFIX): the tests inside the real host are left out")
  return()
endif()
find_path(OMBREL_AVISYNTH_INCLUDE avisynth.h PATHS ${OMBREL_AVISYNTH_PREFIX}/include/avisynth NO_DEFAULT_PATH)
find_library(OMBREL_AVISYNTH_LIBRARY avisynth PATHS ${OMBREL_AVISYNTH_PREFIX}/lib NO_DEFAULT_PATH)
if(NOT OMBREL_AVISYNTH_INCLUDE OR NOT OMBREL_AVISYNTH_LIBRARY)
  message(FATAL_ERROR "OMBREL_AVISYNTH_PREFIX=${OMBREL_AVISYNTH_PREFIX} holds no include/avisynth/avisynth.h and lib/libavisynth.so")
endif()
message(STATUS "Tests inside AviSynth+ from ${OMBREL_AVISYNTH_PREFIX}")

set(realhost_dir ${CMAKE_CURRENT_SOURCE_DIR}/realhost)

# The client: the host's C interface on our own declaration of it, the host library
# loaded at run time, so no C++ symbol of ours meets the library's.
add_executable(avs_y4m ${realhost_dir}/avs_y4m.c)
set_target_properties(avs_y4m PROPERTIES C_STANDARD 11)
target_include_directories(avs_y4m PRIVATE ${PROJECT_SOURCE_DIR})
target_link_libraries(avs_y4m PRIVATE ${CMAKE_DL_LIBS})
if(OMBREL_SANITIZE)
  # The sanitizer runtime finds the C++ runtime's throw at start-up only: the host
  # library that brings it is loaded later.
  target_link_options(avs_y4m PRIVATE -Wl,--no-as-needed -lstdc++)
endif()

# The layout probe over the host's installed header, against the one over ours (abi.cmake).
add_executable(abi_probe_host ${realhost_dir}/abi_probe_host.cpp)
target_include_directories(abi_probe_host SYSTEM PRIVATE ${OMBREL_AVISYNTH_INCLUDE})
target_include_directories(abi_probe_host PRIVATE ${abi_dir})
target_compile_options(abi_probe_host PRIVATE -Wno-invalid-offsetof)
add_test(NAME realhost_abi_layout
         COMMAND ${realhost_dir}/compare_probes.sh $<TARGET_FILE:abi_probe_host> $<TARGET_FILE:abi_probe_ours>)
# The same for the C interface: the host's avisynth_c.h against host/c_interface.h.
add_executable(c_probe_host ${realhost_dir}/c_probe_host.c)
target_include_directories(c_probe_host SYSTEM PRIVATE ${OMBREL_AVISYNTH_INCLUDE})
add_executable(c_probe_ours ${realhost_dir}/c_probe_ours.c)
target_include_directories(c_probe_ours PRIVATE ${PROJECT_SOURCE_DIR})
add_test(NAME realhost_c_layout
         COMMAND ${realhost_dir}/compare_probes.sh $<TARGET_FILE:c_probe_host> $<TARGET_FILE:c_probe_ours>)

set(realhost_args --client "$<TARGET_FILE:avs_y4m> --host ${OMBREL_AVISYNTH_LIBRARY}" --ombrel $<TARGET_FILE:ombrel> --plugin $<TARGET_FILE:om_ombrel>
    --jobs 4)
set(realhost_groups filters mtmodes errors lifetime)
find_program(OMBREL_X264 x264)
# x264 cannot load a plugin built with the sanitizers (their runtime must come first).
if(OMBREL_X264 AND NOT OMBREL_SANITIZE)
  list(APPEND realhost_groups x264)
  list(APPEND realhost_args --x264 ${OMBREL_X264})
endif()
foreach(group IN LISTS realhost_groups)
  add_test(NAME realhost_${group}
           COMMAND ${realhost_dir}/run_suite.sh ${realhost_args} --work ${CMAKE_CURRENT_BINARY_DIR}/realhost/${group} ${group})
  set_tests_properties(realhost_${group} PROPERTIES PROCESSORS 4 TIMEOUT 900
                       ENVIRONMENT "LD_LIBRARY_PATH=${OMBREL_AVISYNTH_PREFIX}/lib")
endforeach()
# The filter rows at every format of formats.txt, the sources made in the host at each.
# The sanitizer build takes a few of them, one per family of formats and the deepest.
if(OMBREL_SANITIZE)
  set(realhost_formats YUV420P10,YV16,YUV444P16,YV411,Y12,RGBP16)
else()
  set(realhost_formats all)
endif()
add_test(NAME realhost_formats
         COMMAND ${realhost_dir}/run_suite.sh ${realhost_args} --formats ${realhost_formats}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/realhost/formats filters)
# Frame properties through the C binding, at the same formats (the 2.5 interface has none).
add_test(NAME realhost_properties
         COMMAND ${realhost_dir}/run_suite.sh ${realhost_args} --formats ${realhost_formats}
                 --work ${CMAKE_CURRENT_BINARY_DIR}/realhost/properties properties)
set_tests_properties(realhost_formats realhost_properties PROPERTIES PROCESSORS 4 TIMEOUT 1800
                     ENVIRONMENT "LD_LIBRARY_PATH=${OMBREL_AVISYNTH_PREFIX}/lib")
add_dependencies(avs_y4m ombrel om_ombrel)

# AviSynth+ takes the C entry point of the library that has both; the 2.5 binding's
# proofs in the host (its clip-argument compensation above all) run on a library with
# the 2.5 entry point alone.
add_library(om_ombrel_avs25 SHARED ${PROJECT_SOURCE_DIR}/plugin/avs25/entry.cpp)
target_link_libraries(om_ombrel_avs25 PRIVATE om_plugin_core)
set_target_properties(om_ombrel_avs25 PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
target_link_options(om_ombrel_avs25 PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/plugin/exports.map)
foreach(group filters mtmodes errors lifetime)
  add_test(NAME realhost_${group}_avs25
           COMMAND ${realhost_dir}/run_suite.sh --client "$<TARGET_FILE:avs_y4m> --host ${OMBREL_AVISYNTH_LIBRARY}"
                   --ombrel $<TARGET_FILE:ombrel> --plugin $<TARGET_FILE:om_ombrel_avs25> --binding avs25 --jobs 4
                   --work ${CMAKE_CURRENT_BINARY_DIR}/realhost/${group}_avs25 ${group})
  set_tests_properties(realhost_${group}_avs25 PROPERTIES PROCESSORS 4 TIMEOUT 900
                       ENVIRONMENT "LD_LIBRARY_PATH=${OMBREL_AVISYNTH_PREFIX}/lib")
endforeach()
add_dependencies(avs_y4m om_ombrel_avs25)

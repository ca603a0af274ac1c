# Every fuzz target also runs in the ordinary test suite, without the fuzzing engine:
# fuzz/<name>_fuzz.cpp becomes the executable fuzz_replay_<name>, which feeds the
# target its corpus (fuzz/corpus/<name>/) and a few thousand generated inputs, and
# the test fuzz_replay_<name> runs it. Works with any compiler.
file(GLOB ombrel_fuzz_targets CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/*_fuzz.cpp)
foreach(source IN LISTS ombrel_fuzz_targets)
  get_filename_component(base ${source} NAME_WE)
  string(REGEX REPLACE "_fuzz$" "" name ${base})
  add_executable(fuzz_replay_${name} ${source} ${CMAKE_CURRENT_LIST_DIR}/replay_main.cpp)
  target_include_directories(fuzz_replay_${name} PRIVATE ${PROJECT_SOURCE_DIR})
  target_link_libraries(fuzz_replay_${name} PRIVATE om_plugin_core om_frameserver om_expression om_framework)
  add_test(NAME fuzz_replay_${name} COMMAND fuzz_replay_${name} ${CMAKE_CURRENT_LIST_DIR}/corpus/${name} 5000)
  set_tests_properties(fuzz_replay_${name} PROPERTIES TIMEOUT 300)
endforeach()

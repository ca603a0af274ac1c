# The tests run the built program, which loads the built plugin.
add_dependencies(test_cli ombrel om_ombrel)
# The numpy reference of the statistics test is read from the sources.
target_compile_definitions(test_cli PRIVATE OMBREL_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}")
# The gallery script still makes every picture the documents show. It renders them
# all, so only the optimised build runs it.
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  add_test(NAME gallery COMMAND bash ${PROJECT_SOURCE_DIR}/tests/cli/gallery_check.sh ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
endif()

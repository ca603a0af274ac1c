# The tests run the built program, which loads the built plugin.
add_dependencies(test_cli ombrel om_ombrel)
# The numpy reference of the statistics test is read from the sources.
target_compile_definitions(test_cli PRIVATE OMBREL_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}")

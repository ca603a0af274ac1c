# The hardening tests reach every filter family and run the ombrel command.
target_link_libraries(test_hardening PRIVATE om_plugin_core)
add_dependencies(test_hardening om_ombrel ombrel)
target_compile_definitions(test_hardening PRIVATE OMBREL_SOURCE_DIR_FALLBACK="${PROJECT_SOURCE_DIR}")

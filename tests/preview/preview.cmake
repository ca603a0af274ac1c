# The preview page in headless chromium (see tests/preview/run.sh).
add_test(NAME preview_browser COMMAND ${CMAKE_CURRENT_LIST_DIR}/run.sh ${PROJECT_BINARY_DIR})
set_tests_properties(preview_browser PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180
                     ENVIRONMENT "OMBREL_BUILD_DIR=${PROJECT_BINARY_DIR}")

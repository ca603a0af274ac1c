# The table renders through the built program, which loads the built plugin.
add_dependencies(test_formats ombrel om_ombrel)
# It runs four renders at a time; the test itself is added after this file is read.
cmake_language(DEFER CALL set_tests_properties formats PROPERTIES PROCESSORS 4)

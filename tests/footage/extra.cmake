# The tests run the built program, which loads the built plugin.
add_dependencies(test_footage ombrel om_ombrel)

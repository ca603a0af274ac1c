# The tests run the built program, which loads the built plugin.
add_dependencies(test_cli ombrel om_ombrel)

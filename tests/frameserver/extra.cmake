# The tests load the built plugin.
add_dependencies(test_frameserver om_ombrel)

# The cases run the ombrel command, which loads the plugin beside it.
add_dependencies(test_badinput ombrel om_ombrel)

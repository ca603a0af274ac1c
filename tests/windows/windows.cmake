# host/ under Microsoft's C++ ABI, against the host's own header: clang's dumps for both
# Windows targets (no Windows headers needed). Skipped without python3 or the archive.
find_program(OMBREL_PYTHON3 python3)
if(OMBREL_PYTHON3)
  add_test(NAME windows_msvc_layout
           COMMAND ${OMBREL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/msvc_layout.py ${PROJECT_SOURCE_DIR})
  set_tests_properties(windows_msvc_layout PROPERTIES SKIP_RETURN_CODE 77)
endif()

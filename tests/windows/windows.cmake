# host/ under Microsoft's C++ ABI: clang's dumps for 32-bit Windows against the fact
# table, and, when an AviSynth+ source tree is given, for both Windows targets against
# the host's own header (no Windows headers needed). Skipped without python3 or clang.
set(OMBREL_AVISYNTH_SOURCE "$ENV{OMBREL_AVISYNTH_SOURCE}" CACHE PATH
    "AviSynth+ source tree whose header the Windows layout check also compares with (empty: the fact table only)")
find_program(OMBREL_PYTHON3 python3)
if(OMBREL_PYTHON3)
  add_test(NAME windows_msvc_layout
           COMMAND ${OMBREL_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/msvc_layout.py ${PROJECT_SOURCE_DIR} ${OMBREL_AVISYNTH_SOURCE})
  set_tests_properties(windows_msvc_layout PROPERTIES SKIP_RETURN_CODE 77)
endif()

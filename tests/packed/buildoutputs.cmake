# ---- builds of several files: taken together, derived names judged by the file, the
# console's refusals through the built program and the encryption's order on the chip.
if(TARGET velmora_sim)
  velmora_add_test(test_build_outputs SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_build_outputs.cpp
    ${CMAKE_SOURCE_DIR}/tests/flash/flashrig.h LIBS velmora_window velmora_sim)
  target_include_directories(test_build_outputs PRIVATE ${CMAKE_SOURCE_DIR}/tests/link ${CMAKE_SOURCE_DIR}/tests/flash)
  target_compile_definitions(test_build_outputs PRIVATE TEBRIX_EXE="$<TARGET_FILE:tebrix>")
  add_dependencies(test_build_outputs tebrix)
endif()

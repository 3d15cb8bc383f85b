# ---- packed image generator: the core on fixture images, read back with srec_cat/srec_info.
velmora_add_test(test_packed_generator SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_packed_generator.cpp
  LIBS velmora_packed)
# The window's slots, the console's merges and "-w app.hex" against the simulated boot loader.
if(TARGET velmora_sim)
  velmora_add_test(test_packed_window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_packed_window.cpp
    ${CMAKE_SOURCE_DIR}/tests/flash/flashrig.h LIBS velmora_window velmora_sim)
  target_include_directories(test_packed_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/link ${CMAKE_SOURCE_DIR}/tests/flash)
  velmora_add_test(test_packed_console SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_packed_console.cpp
    LIBS velmora_image velmora_sim)
  target_compile_definitions(test_packed_console PRIVATE TEBRIX_EXE="$<TARGET_FILE:tebrix>")
  add_dependencies(test_packed_console tebrix)
endif()

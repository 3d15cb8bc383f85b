# Intel-HEX, CRC-16 and record-writer tests; fixtures are small files in fixtures/.
set(HEX_FIXTURES_DEF HEX_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
foreach(t test_hex_reader test_hex_writer test_crc16 test_hexout test_hex_variants test_hex_summary
    test_hex_parts)
  velmora_add_test(${t} SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/${t}.cpp LIBS velmora_image)
  target_compile_definitions(${t} PRIVATE ${HEX_FIXTURES_DEF})
endforeach()
velmora_add_test(test_hex_window SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_hex_window.cpp LIBS velmora_window)

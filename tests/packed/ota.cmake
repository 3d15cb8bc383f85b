# OTA images (plain and LZMA-compressed), bin to HEX conversion, HEXO join.
foreach(t test_ota test_bin2hex test_hexomerge)
  velmora_add_test(${t} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}.cpp LIBS velmora_ota PkgConfig::LZMA)
endforeach()
velmora_add_test(test_ota_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_ota_window.cpp LIBS velmora_window)

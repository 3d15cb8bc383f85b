# Section writers: the widget-free writers against independent words and MICs; the
# window's queries against the simulated boot loader.
velmora_add_test(test_sections SOURCES test_sections.cpp LIBS velmora_sections OpenSSL::Crypto)
if(TARGET velmora_sim)
  velmora_add_test(test_sections_window SOURCES test_sections_window.cpp LIBS velmora_window velmora_sim)
  target_include_directories(test_sections_window PRIVATE ${CMAKE_SOURCE_DIR}/tests/flash ${CMAKE_SOURCE_DIR}/tests/link)
endif()

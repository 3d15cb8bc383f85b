# The packed image generator (".hexf"/".hexo", merges, CRC-stamped names).
list(APPEND PACKED_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/generator.h ${CMAKE_CURRENT_SOURCE_DIR}/generator_run.h
  ${CMAKE_CURRENT_SOURCE_DIR}/generator.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator_records.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/generator_finish.cpp)
# The key phase: keys and IV of the current ".sec.csv" line.
list(APPEND PACKED_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/seckeyphase.cpp ${CMAKE_CURRENT_SOURCE_DIR}/seckeyphase.h)
# The window's packed image slots and the run-address chooser.
list(APPEND PACKED_WINDOW_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/velmora_packed.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/packedglue.cpp ${CMAKE_CURRENT_SOURCE_DIR}/packedglue.h
  ${CMAKE_SOURCE_DIR}/image/runaddrsel.cpp ${CMAKE_SOURCE_DIR}/image/runaddrsel.h)

# Intel-HEX image parts, readers and writers, CRC-16, the record writer and HEX variants.
list(APPEND IMAGE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/hexpack.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hexpack.h
  ${CMAKE_CURRENT_SOURCE_DIR}/intelhex.h
  ${CMAKE_CURRENT_SOURCE_DIR}/intelhexreader.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/intelhexwriter.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/crc16.cpp ${CMAKE_CURRENT_SOURCE_DIR}/crc16.h
  ${CMAKE_CURRENT_SOURCE_DIR}/hexout.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hexout.h
  ${CMAKE_CURRENT_SOURCE_DIR}/hexvariants.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hexvariants.h
  ${CMAKE_CURRENT_SOURCE_DIR}/hexsummary.cpp ${CMAKE_CURRENT_SOURCE_DIR}/hexsummary.h)

# Utility's HEX members go with Utility, so that code linking Utility without the window
# has them; the main window's image slots go into the window.
if(TARGET velmora_util)
  target_sources(velmora_util PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/utility_hex.cpp)
  target_link_libraries(velmora_util PUBLIC velmora_image)
else()
  list(APPEND IMAGE_WINDOW_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/utility_hex.cpp)
endif()
list(APPEND IMAGE_WINDOW_SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/velmora_image.cpp)

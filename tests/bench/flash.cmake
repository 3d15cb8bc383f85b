# Erase, write and read-back check of a 256 KiB image in the paced simulator.
if(TARGET velmora_flash AND TARGET velmora_sim)
  velmora_add_benchmark(bench_flash SOURCES bench_flash.cpp LIBS velmora_window velmora_flash velmora_sim)
  target_include_directories(bench_flash PRIVATE ${CMAKE_SOURCE_DIR}/tests/flash ${CMAKE_SOURCE_DIR}/tests/link)
endif()
# The same image to one and to four simulated chips at once (multi-port writing).
if(TARGET velmora_flash AND TARGET velmora_sim)
  velmora_add_benchmark(bench_multiport SOURCES bench_multiport.cpp LIBS velmora_window velmora_sim)
  target_include_directories(bench_multiport PRIVATE ${CMAKE_SOURCE_DIR}/tests/flash ${CMAKE_SOURCE_DIR}/tests/link)
endif()

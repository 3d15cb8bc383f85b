# Image transfer through the command layer to the paced simulator.
if(TARGET velmora_link AND TARGET velmora_sim)
  velmora_add_benchmark(bench_link SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_link.cpp LIBS velmora_link velmora_sim Qt5::Core)
endif()

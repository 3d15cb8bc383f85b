# Section tables of a large image (MICs, CRC words).
velmora_add_benchmark(bench_sections SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_sections.cpp LIBS velmora_sections)

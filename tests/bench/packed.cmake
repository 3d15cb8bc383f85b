# Section tables of a large image (MICs, CRC words).
velmora_add_benchmark(bench_sections SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_sections.cpp LIBS velmora_sections)
# Packed image generator beside srec_cat on the same 1 MiB HEX.
velmora_add_benchmark(bench_packed SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_packed.cpp LIBS velmora_packed)

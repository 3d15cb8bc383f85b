# Packed image generator beside srec_cat on the same 1 MiB HEX.
velmora_add_benchmark(bench_packed SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_packed.cpp LIBS velmora_packed)

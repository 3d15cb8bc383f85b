# Intel-HEX read/write speed beside srec_cat.
velmora_add_benchmark(bench_hex SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hex.cpp LIBS velmora_image)
# Time and memory of reading files of many parts, and of the built program given one.
velmora_add_benchmark(bench_hexparts SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_hexparts.cpp LIBS velmora_image)
target_compile_definitions(bench_hexparts PRIVATE TEBRIX_EXE="$<TARGET_FILE:tebrix>")
add_dependencies(bench_hexparts tebrix)

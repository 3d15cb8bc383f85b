# Compressed OTA image build beside xz with the same LZMA settings.
velmora_add_benchmark(bench_ota SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bench_ota.cpp LIBS velmora_ota Qt5::Core)

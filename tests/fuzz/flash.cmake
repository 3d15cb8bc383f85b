# Readers of the flash side: CSV value packs.
velmora_add_fuzzer(fuzz_csvpack SOURCES fuzz_csvpack.cpp ${CMAKE_SOURCE_DIR}/flash/cfgpack.cpp
  LIBS velmora_core CORPUS corpus/csvpack)

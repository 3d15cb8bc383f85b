# Readers of the flash side: CSV value packs (and the register list's check of a pack
# line), dump logs copied back into a chip, the intervals a preserving erase keeps.
velmora_add_fuzzer(fuzz_csvpack SOURCES fuzz_csvpack.cpp LIBS velmora_flash CORPUS corpus/csvpack)
velmora_add_fuzzer(fuzz_dumplog SOURCES fuzz_dumplog.cpp LIBS velmora_flash CORPUS corpus/dumplog)
velmora_add_fuzzer(fuzz_keptintervals SOURCES fuzz_keptintervals.cpp LIBS velmora_flash CORPUS corpus/keptintervals)

# Inputs of the OTA steps: the FLA_ADDR text, binary files, ".hexo" texts.
velmora_add_fuzzer(fuzz_otainputs SOURCES fuzz_otainputs.cpp LIBS velmora_ota CORPUS corpus/otainputs)

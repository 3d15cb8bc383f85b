# Readers of image files: Intel-HEX, .ihex, the 16 KB / 4 KB block forms, .hexe.
velmora_add_fuzzer(fuzz_intelhex SOURCES fuzz_intelhex.cpp LIBS velmora_image CORPUS corpus/intelhex)

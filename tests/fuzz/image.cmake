# Readers of image files: Intel-HEX, .ihex, the 16 KB / 4 KB block forms, .hexe.
velmora_add_fuzzer(fuzz_intelhex SOURCES fuzz_intelhex.cpp LIBS velmora_image CORPUS corpus/intelhex)
velmora_add_fuzzer(fuzz_ihex SOURCES fuzz_ihex.cpp LIBS velmora_image CORPUS corpus/ihex)
velmora_add_fuzzer(fuzz_blockforms SOURCES fuzz_blockforms.cpp LIBS velmora_image CORPUS corpus/blockforms)
velmora_add_fuzzer(fuzz_hexe SOURCES fuzz_hexe.cpp LIBS velmora_image CORPUS corpus/hexe)
velmora_add_fuzzer(fuzz_keysini SOURCES fuzz_keysini.cpp LIBS velmora_image CORPUS corpus/keysini)

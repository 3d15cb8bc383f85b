# Section writers of packed images on parts from outside HEX files, and the chip-reply reader.
velmora_add_fuzzer(fuzz_sections SOURCES fuzz_sections.cpp LIBS velmora_sections CORPUS corpus/fuzz_sections)

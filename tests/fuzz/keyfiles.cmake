# Key packs read into security key files.
velmora_add_fuzzer(fuzz_keyfiles SOURCES fuzz_keyfiles.cpp LIBS velmora_image velmora_flash CORPUS corpus/keypack)

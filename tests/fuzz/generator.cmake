# The packed image generator's key phase on ".sec.csv" packs.
velmora_add_fuzzer(fuzz_seckeyphase SOURCES fuzz_seckeyphase.cpp LIBS velmora_packed velmora_flash CORPUS corpus/secpack)

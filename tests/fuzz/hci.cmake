# Readers of command description files and of the bytes a chip sends (HCI packets).
velmora_add_fuzzer(fuzz_sysfile SOURCES fuzz_sysfile.cpp LIBS velmora_hci CORPUS corpus/sysfile)
velmora_add_fuzzer(fuzz_hcidecoder SOURCES fuzz_hcidecoder.cpp LIBS velmora_hci CORPUS corpus/hcidecoder)

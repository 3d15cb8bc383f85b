# Readers of project files and of the settings file's keys.
velmora_add_fuzzer(fuzz_projectfile SOURCES fuzz_projectfile.cpp LIBS velmora_settings CORPUS corpus/projectfile)

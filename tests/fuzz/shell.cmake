# Readers of the shell: config.ini at start-up, the console's options and run.
velmora_add_fuzzer(fuzz_configini SOURCES fuzz_configini.cpp LIBS velmora_core CORPUS corpus/configini)
velmora_add_fuzzer(fuzz_console SOURCES fuzz_console.cpp LIBS velmora_console CORPUS corpus/console)

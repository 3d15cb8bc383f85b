# The debug page's timed-lines files and the terminal's encodings.
velmora_add_fuzzer(fuzz_terminal SOURCES fuzz_terminal.cpp LIBS velmora_link CORPUS corpus/terminal)

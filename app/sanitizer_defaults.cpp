// Compiled into the sanitizer build's programs: a report ends them with an exit code of
// its own, also when they are started by hand, outside CTest. Without it a report would
// end the console with 1, which says "refused". Options given in the environment still
// take precedence.
#define VELMORA_TEXT2(x) #x
#define VELMORA_TEXT(x) VELMORA_TEXT2(x)
#define VELMORA_EXIT_OPTION "exitcode=" VELMORA_TEXT(VELMORA_SANITIZER_EXIT)

extern "C" {
const char *__asan_default_options() { return VELMORA_EXIT_OPTION; }
const char *__lsan_default_options() { return VELMORA_EXIT_OPTION; }
const char *__ubsan_default_options() { return "print_stacktrace=1:halt_on_error=1:" VELMORA_EXIT_OPTION; }
}

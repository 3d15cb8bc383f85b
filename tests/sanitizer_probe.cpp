// Gives the sanitizers something to report, by the mode its argument names: "overflow"
// (a read past a heap block), "undefined" (a signed overflow), "leak" (a block never freed).
#include <climits>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv)
{
    const char *mode = argc > 1 ? argv[1] : "";
    if (std::strcmp(mode, "overflow") == 0) {
        char *block = static_cast<char *>(std::malloc(4));
        std::memset(block, 0, 4);
        const int past = block[argc + 2];  // argc is 2: index 4
        std::free(block);
        return past;
    }
    if (std::strcmp(mode, "undefined") == 0) {
        volatile int big = INT_MAX;
        return big + argc;
    }
    if (std::strcmp(mode, "leak") == 0) {
        void *volatile kept = std::malloc(64);
        kept = nullptr;
        return kept != nullptr;
    }
    return 0;
}

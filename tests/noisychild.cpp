// A client stand-in that talks a lot: noisychild OUT_MIB ERR_LINES EXIT_CODE writes OUT_MIB mebibytes on its
// standard output, then ERR_LINES numbered lines ("line N") on its standard error, and exits with EXIT_CODE.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4)
        return 100;
    static char chunk[1 << 20];
    std::memset(chunk, 'o', sizeof chunk);
    for (int i = 0; i < std::atoi(argv[1]); ++i)
        std::fwrite(chunk, 1, sizeof chunk, stdout);
    std::fflush(stdout);
    for (int i = 0; i < std::atoi(argv[2]); ++i)
        std::fprintf(stderr, "line %d\n", i);
    return std::atoi(argv[3]);
}

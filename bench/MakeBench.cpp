// qvagg-mkbench: writes the inputs of the benchmarks.
//   qvagg-mkbench archive PATH COUNT TOTAL_BYTES [PREFIX]
//   qvagg-mkbench wavs FOLDER COUNT SIZE PREFIX
#include "bench/BenchArchive.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Picks a writer by the first argument and the argument count, and turns its result into the exit
// status: 0 when written, 1 when the writer failed, 2 after the usage text for any other command
// line.
int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    // argc counts the program and the mode too: 5 means PREFIX was left out, 6 that it is argv[5].
    if (mode == "archive" && (argc == 5 || argc == 6)) {
        const std::string prefix = argc == 6 ? argv[5] : "snd";
        if (!qvbench::WriteBenchArchive(argv[2], std::atoi(argv[3]), std::atoll(argv[4]), prefix)) {
            std::fprintf(stderr, "qvagg-mkbench: cannot write %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    if (mode == "wavs" && argc == 6) {
        if (!qvbench::WriteBenchWavs(argv[2], std::atoi(argv[3]), std::atoll(argv[4]), argv[5])) {
            std::fprintf(stderr, "qvagg-mkbench: cannot write into %s\n", argv[2]);
            return 1;
        }
        return 0;
    }
    std::fprintf(stderr, "usage: qvagg-mkbench archive PATH COUNT TOTAL_BYTES [PREFIX]\n"
                         "       qvagg-mkbench wavs FOLDER COUNT SIZE PREFIX\n");
    return 2;
}

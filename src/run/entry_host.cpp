// Process entry of the programs that run on this project's host: the
// program for Linux, and the OS/2 program over its host layer.
#include "platform/arguments.h"
#include "run/run.h"

int main(int argc, char** argv) {
    ProgramArguments arguments{};
    arguments.count = argc > 1 ? static_cast<uint32_t>(argc - 1) : 0;
    if (argc > 1) {
        const char* word = argv[1];
        while (*word != '\0' && arguments.first.len < 255) {
            arguments.first.ch[arguments.first.len++] = static_cast<uint8_t>(*word++);
        }
    }
    GrimtokMain(arguments);
    return 0;
}

// Process entry of the programs that run on this project's host: the
// program for Linux, and the OS/2 program over its host layer.
#include "run/run.h"

int main() {
    GrimtokMain();
    return 0;
}

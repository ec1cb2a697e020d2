// Process entry of the host build.
#include "run/run.h"

int main() {
    GrimtokMain();
    return 0;
}

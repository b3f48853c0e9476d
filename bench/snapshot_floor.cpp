// The snapshot's floor as a program of its own, for timing beside whole programs (kovalin's
// command line, lsof): the same start-up costs, then only the reading and parsing a snapshot
// cannot skip.
#include "Floor.h"

int main() {
    FloorOnce(false);
    return 0;
}

// Prints the constant computed at start-up, so a test can start it from another working folder.
#include "constants.h"

#include <cstdio>

int main() {
    std::printf("%s\n", PSQL_PATH.toUtf8().constData());
    return 0;
}

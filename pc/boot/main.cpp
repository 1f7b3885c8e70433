#include <cstdio>

// Start-up is filled in module by module; until then the program only says
// what it is.
int main(int argc, char** argv) {
    fprintf(stderr, "boot: start-up not built yet\n");
    return 1;
}

/*
 * Hands the process's arguments to bootMain and returns its exit code.
 */
#include "pc/boot.h"

int main(int argc, char** argv) { return bootMain(argc, argv); }

/*
 * Passes the arguments to the program entry and returns its exit code.
 */
#include "shell/programm_start.h"

int main(int argc, char** argv) { return ovrel::programm_start(argc, argv); }

/*
 * Passes the command line to MdlMain unchanged and returns its result as the exit status.
 */
#include "ModelGen/Passes/MainMdl.h"

int main(int argc, char **argv) { return MdlMain(argc, argv); }

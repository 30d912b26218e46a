#pragma once
// The program entry of zqv-mdlcodegen: options, banner, help, conversion.

// Returns the exit status.
int MdlMain(int argc, char **argv);

#!/bin/sh
# Writes the printf format $1 to main.sce, compiles it and prints the
# diagnostics (standard error) followed by the exit status on a line of its
# own.
printf "$1" > main.sce
shift
zqv-codegen "$@" main.sce 2>&1 >/dev/null
echo "exit=$?"

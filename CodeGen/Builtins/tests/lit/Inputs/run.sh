#!/bin/sh
# Writes the printf format $1 to t.m, compiles it and prints the diagnostics
# (standard error) followed by the exit status on a line of its own.
printf "$1" > t.m
shift
zqv-codegen "$@" t.m 2>&1 >/dev/null
echo "exit=$?"

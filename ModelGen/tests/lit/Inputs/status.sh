#!/bin/sh
# Runs a command and prints its exit status on standard output.
"$@"
echo "status $?"

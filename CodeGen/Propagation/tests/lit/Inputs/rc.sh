#!/bin/sh
# Runs a command and prints its exit status on a line of its own.
"$@"
echo "exit=$?"

#!/bin/sh
# Prints "esc" when the file holds an escape byte, "noesc" otherwise.
if grep -q "$(printf '\033')" "$1"; then echo esc; else echo noesc; fi

#!/bin/sh
# Keeps a copy of the signal (the last argument) at $1 and counts its arguments as digits.
cp "$3" "$1"
echo "$#"

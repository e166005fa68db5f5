#!/bin/sh
# Prints its first argument, whatever the signal (the last argument) holds.
printf '%s\n' "$1"

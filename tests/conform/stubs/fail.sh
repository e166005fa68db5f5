#!/bin/sh
# Prints a digit, then fails with a reason.
echo 5
echo "first line"  >&2
echo "cannot read the signal" >&2
exit 3

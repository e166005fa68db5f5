#!/bin/sh
# Leaves a child behind (its id in the file $1) and never ends.
sleep 600 &
echo $! > "$1"
wait

#!/bin/sh
# Leaves daemons behind in sessions of their own, one with a child of its own (their ids in the file
# $1), prints nothing, and ends.
setsid sleep 120 </dev/null >/dev/null 2>&1 &
echo $! >>"$1"
setsid sh -c 'sleep 120 & echo $! >>"$1"; exec sleep 120' sh "$1" </dev/null >/dev/null 2>&1 &
echo $! >>"$1"
sleep 0.2

#!/bin/bash
# Debian's multimon-ng as a decoder for dtmfbench-conform: it reads raw 22050 Hz samples, so sox
# converts the WAV file first. Only its DTMF lines are passed on ("DTMF: 5" -> "5"), since the word
# DTMF itself holds a D. A failure of sox or multimon-ng fails the run (pipefail), so that it is not
# taken for a signal in which nothing was read.
set -euo pipefail
[ $# -ge 1 ] || { echo "usage: $0 FILE.wav" >&2; exit 2; }
sox -q "$1" -t raw -r 22050 -e signed-integer -b 16 -c 1 - |
    multimon-ng -q -c -a DTMF -t raw - |
    sed -n 's/^DTMF: //p'

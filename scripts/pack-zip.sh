#!/usr/bin/env bash
# Packs a built dtmfbench.exe into the zip for Windows users: the exe, README.txt (with Windows line
# ends) and SHA256SUMS, in a folder of the zip's own name.
# With STRIP, the copy packed is stripped of its symbols by that tool.
#   pack-zip.sh EXE VERSION NAME OUTDIR [STRIP]    ->  OUTDIR/NAME.zip
set -euo pipefail
exe=$1 version=$2 name=$3 out=$4 strip=${5:-}
here=$(cd "$(dirname "$0")" && pwd)
[ -f "$exe" ] || { echo "pack-zip.sh: no $exe" >&2; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
dir=$stage/$name
mkdir -p "$dir"
cp "$exe" "$dir/dtmfbench.exe"
[ -z "$strip" ] || "$strip" "$dir/dtmfbench.exe"
sed "s/@VERSION@/$version/; s/\$/\r/" "$here/dist/README.txt" >"$dir/README.txt"
(cd "$dir" && sha256sum dtmfbench.exe README.txt >SHA256SUMS)
# Fixed times and order, no extra attributes.
touch -d '2000-01-01 00:00:00 UTC' "$dir" "$dir"/*
rm -f "$out/$name.zip"
(cd "$stage" && TZ=UTC zip -q -X -D "$out/$name.zip" "$name/dtmfbench.exe" "$name/README.txt" "$name/SHA256SUMS")
echo "$out/$name.zip"

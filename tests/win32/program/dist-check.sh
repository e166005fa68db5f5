#!/usr/bin/env bash
# Packs the Windows build into the zip for Windows users, unpacks it, checks its contents against its
# SHA256SUMS, and runs the unpacked program with the program probe's checks.
#   dist-check.sh BENCH.exe PROBE.exe PREFIX ARCH VERSION
set -uo pipefail
bench=$1 probe=$2 prefix=$3 arch=$4 version=$5
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
name=dtmfbench-$version-$arch
case "$arch" in win64) strip=x86_64-w64-mingw32-strip ;; *) strip=i686-w64-mingw32-strip ;; esac
zip=$("$here/../../../scripts/pack-zip.sh" "$bench" "$version" "$name" "$dir" "$strip") || exit 1
mkdir "$dir/unpacked"
(cd "$dir/unpacked" && unzip -q "$zip") || { echo "FAIL: the zip does not unpack"; exit 1; }
listing=$(cd "$dir/unpacked" && find . -type f | sort | tr '\n' ' ')
expected="./$name/README.txt ./$name/SHA256SUMS ./$name/dtmfbench.exe "
[ "$listing" = "$expected" ] || { echo "FAIL: the zip holds '$listing', not '$expected'"; exit 1; }
(cd "$dir/unpacked/$name" && sha256sum --quiet -c SHA256SUMS) || { echo "FAIL: SHA256SUMS does not match"; exit 1; }
echo "ok: the zip holds the program, README.txt and SHA256SUMS, and the sums match"
grep -q $'\r$' "$dir/unpacked/$name/README.txt" || { echo "FAIL: README.txt lacks Windows line ends"; exit 1; }
grep -q "DTMF Bench $version" "$dir/unpacked/$name/README.txt" || { echo "FAIL: README.txt without the version"; exit 1; }
exec bash "$here/program-check.sh" "$dir/unpacked/$name/dtmfbench.exe" "$probe" "$prefix" "$arch"

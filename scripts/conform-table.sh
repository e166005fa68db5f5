#!/usr/bin/env bash
# The scorecards side by side of docs/scorecard.md, measured anew: the correlation and the
# Goertzel-style detector at --receiver and at the bench's setting, multimon-ng and spandsp's receiver,
# the full run of every test. Writes build/conform/scorecards.md (the table), the JSON of each run,
# and the pictures docs/conform/scorecard-receiver.png (--receiver and both decoders) and
# docs/conform/detectors-bench.png. Needs the native build and multimon-ng (for comparison only).
set -euo pipefail
cd "$(dirname "$0")/.."
conform=build/native/tools/conform/dtmfbench-conform
spandsp=build/native/tools/conform/spandsp-dtmf
[ -x "$conform" ] && [ -x "$spandsp" ] || { echo "build the native tools first: make native" >&2; exit 2; }
command -v multimon-ng >/dev/null || { echo "multimon-ng is needed for its column (apt-get install multimon-ng)" >&2; exit 2; }
mkdir -p build/conform docs/conform
"$conform" --detector both --receiver --decoder tools/conform/decoders/multimon-ng.sh --decoder "$spandsp" \
  --json build/conform/receiver.json --plot docs/conform/scorecard-receiver.png >build/conform/receiver.txt
"$conform" --detector both --json build/conform/bench.json --plot docs/conform/detectors-bench.png \
  >build/conform/bench.txt
/usr/bin/python3 - build/conform/bench.json build/conform/receiver.json >build/conform/scorecards.md <<'PY'
import json, sys
cards = []
for path in sys.argv[1:]:
    cards += json.load(open(path))
def short(name):
    name = name.replace("decoder: tools/conform/decoders/multimon-ng.sh", "multimon-ng")
    name = name.replace("decoder: build/native/tools/conform/spandsp-dtmf", "spandsp")
    name = name.replace("sinsos", "SinSos").replace("goertzel", "Goertzel")
    return name.split(" (")[0].replace("at the bench's setting", "bench").replace("at --receiver", "`--receiver`")
tests = []
for c in cards:
    for t in c["tests"]:
        if t["test"] not in tests:
            tests.append(t["test"])
print("| test | " + " | ".join(short(c["subject"]) for c in cards) + " |")
print("|---|" + "---|" * len(cards))
for name in tests:
    row = []
    for c in cards:
        t = next((t for t in c["tests"] if t["test"] == name), None)
        if t is None:
            row.append("")
        elif t["measured"].startswith("not run"):
            row.append(t["measured"])
        else:
            row.append(("**pass**" if t["pass"] else "FAIL") + ": " + t["measured"].replace("|", "/"))
    print("| " + name + " | " + " | ".join(row) + " |")
print("| **passes** | " + " | ".join("%d of %d" % (sum(t["pass"] for t in c["tests"]),
      sum(not t["measured"].startswith("not run") for t in c["tests"])) for c in cards) + " |")
PY
echo "build/conform/scorecards.md, docs/conform/scorecard-receiver.png, docs/conform/detectors-bench.png"

#!/usr/bin/env bash
# The scorecards side by side of docs/scorecard.md, measured anew: the correlation and the
# Goertzel-style detector at --receiver and at the bench's setting, multimon-ng and spandsp's receiver,
# the full run of every test. Writes build/conform/scorecards.md (the table), the JSON of each run,
# and the pictures docs/conform/scorecard-receiver.png (--receiver and both decoders) and
# docs/conform/detectors-bench.png. Needs the native build and multimon-ng (for comparison only).
#
# With --recorded, instead: talk-off on recorded audio, the telephone prompts of Debian's
# asterisk-core-sounds-{en,fr,es,it,ru}-wav, its music on hold (asterisk-moh-opsound-wav), the
# festvox-ru voice's recordings and ALSA's test sounds, in two fixed halves (the receiver's rule may be
# tuned on the first, never on the second), read by both detectors at --receiver and both decoders.
# Writes build/conform/recorded-talk-off.md. These packages are not needed by make test.
set -euo pipefail
cd "$(dirname "$0")/.."
conform=build/native/tools/conform/dtmfbench-conform
spandsp=build/native/tools/conform/spandsp-dtmf
[ -x "$conform" ] && [ -x "$spandsp" ] || { echo "build the native tools first: make native" >&2; exit 2; }
command -v multimon-ng >/dev/null || { echo "multimon-ng is needed for its column (apt-get install multimon-ng)" >&2; exit 2; }
mkdir -p build/conform docs/conform
# The subjects as the tables name them.
names='
def short(name):
    name = name.replace("decoder: tools/conform/decoders/multimon-ng.sh", "multimon-ng")
    name = name.replace("decoder: build/native/tools/conform/spandsp-dtmf", "spandsp")
    name = name.replace("sinsos", "SinSos").replace("goertzel", "Goertzel")
    return name.split(" (")[0].replace("at the bench'"'"'s setting", "bench").replace("at --receiver", "`--receiver`")
'

if [ "${1:-}" = --recorded ]; then
  s=/usr/share/asterisk/sounds m=/usr/share/asterisk/moh
  for d in "$s/en_US_f_Allison" "$s/fr_CA_f_June" "$s/it_IT_m_Carlo" "$s/es_MX_f_Allison" "$s/ru_RU_f_IvrvoiceRU" "$m"; do
    [ -d "$d" ] || { echo "$d is missing (asterisk-core-sounds-*-wav, asterisk-moh-opsound-wav)" >&2; exit 2; }
  done
  out=build/conform/recorded
  mkdir -p "$out"
  # The monkeys clip is the same recording in every language: it is counted once, in the first half.
  { find "$s/en_US_f_Allison" "$s/fr_CA_f_June" "$s/it_IT_m_Carlo" -name '*.wav' |
      grep -v -E '(fr_CA_f_June|it_IT_m_Carlo)/tt-monkeys'
    ls "$m"/macroform-cold_day.wav "$m"/macroform-robot_dity.wav "$m"/manolo_camp-morning_coffee.wav; } |
    LC_ALL=C sort >"$out/tuning.txt"
  { find "$s/es_MX_f_Allison" "$s/ru_RU_f_IvrvoiceRU" /usr/share/festival/voices/russian/msu_ru_nsh_clunits/wav \
      /usr/share/sounds/alsa -name '*.wav' 2>/dev/null | grep -v tt-monkeys
    ls "$m"/macroform-the_simplicity.wav "$m"/reno_project-system.wav; } | LC_ALL=C sort >"$out/held-out.txt"
  for half in tuning held-out; do
    mapfile -t files <"$out/$half.txt"
    "$conform" --detector both --receiver --decoder tools/conform/decoders/multimon-ng.sh --decoder "$spandsp" \
      --tests talk-off --talk-off "${files[@]}" --json "$out/$half.json" >"$out/$half-table.txt"
  done
  /usr/bin/python3 <(printf '%s\n' "$names"; cat <<'PY'
import json, sys
out = sys.argv[1]
halves = {h: json.load(open("%s/%s.json" % (out, h))) for h in ("tuning", "held-out")}
subjects = [short(c["subject"]) for c in halves["tuning"]]
print("| half | files | " + " | ".join(subjects) + " |")
print("|---|---|" + "---|" * len(subjects))
for h, cards in halves.items():
    files = sum(1 for _ in open("%s/%s.txt" % (out, h)))
    print("| %s | %d | " % (h, files) + " | ".join(c["tests"][0]["measured"] for c in cards) + " |")
PY
  ) "$out" >build/conform/recorded-talk-off.md
  cat build/conform/recorded-talk-off.md
  exit 0
fi

"$conform" --detector both --receiver --decoder tools/conform/decoders/multimon-ng.sh --decoder "$spandsp" \
  --json build/conform/receiver.json --plot docs/conform/scorecard-receiver.png >build/conform/receiver.txt
"$conform" --detector both --json build/conform/bench.json --plot docs/conform/detectors-bench.png \
  >build/conform/bench.txt
/usr/bin/python3 <(printf '%s\n' "$names"; cat <<'PY'
import json, sys
cards = []
for path in sys.argv[1:]:
    cards += json.load(open(path))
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
) build/conform/bench.json build/conform/receiver.json >build/conform/scorecards.md
echo "build/conform/scorecards.md, docs/conform/scorecard-receiver.png, docs/conform/detectors-bench.png"

#!/usr/bin/env bash
# ork7350ctl check and export on a prompt file: check's findings and status,
# and export's C header compiled with the system's C compiler, its arrays
# byte for byte the frames `say --dry-run` prints for the same prompts (a
# prompt over one frame's budget giving its frames in order), in GBK and Big5.
# check --play speaks each prompt on the virtual board and prints its time.
# Usage: ctl_prompts.sh ORK7350CTL ORK7350-VBOARD
set -euo pipefail
ctl=$1
vboard=$2
work=$(mktemp -d)
board=
trap '[ -z "$board" ] || kill "$board" 2>/dev/null; rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

long=$(python3 -c 'print("欢迎乘坐本电梯，" * 200 + "请扶好扶手。" * 300)')
{
  printf '# the lift\n'
  printf 'welcome\t欢迎光临\n'
  printf 'floor 3\t三楼到了[v3]，请小心\n'
  printf '\n'
  printf '谢谢[d]\n'
  printf 'long\t%s\n' "$long"
  printf 'int\t关门\n'
} >"$work/prompts.txt"
texts=("欢迎光临" "三楼到了[v3]，请小心" "谢谢[d]" "$long" "关门")
names=(welcome floor_3 prompt_5 long_prompt int_prompt)

# Clean prompts: status 0, one line each and a summary.
"$ctl" check -f "$work/prompts.txt" >"$work/check.txt" || fail "check of clean prompts: status $?"
grep -q '^long (line 6): clean, 2 frames, [0-9]* bytes, cut before character 2044$' "$work/check.txt" ||
  fail "the long prompt's cut: $(cat "$work/check.txt")"
grep -q '^5 prompts, 5 clean, 0 to look at$' "$work/check.txt" || fail "summary: $(cat "$work/check.txt")"

# Findings: status 1, one JSON event per finding.
printf 'bad\t[v11]酶[q1]你好[s3\n' >"$work/bad.txt"
status=0
"$ctl" --encoding big5 --json check -f "$work/bad.txt" >"$work/bad.json" || status=$?
[ "$status" = 1 ] || fail "check of a prompt with findings: status $status"
python3 - "$work/bad.json" <<'EOF' || fail "check --json: $(cat "$work/bad.json")"
import json, sys
events = [json.loads(line) for line in open(sys.argv[1], encoding="utf-8")]
found = [(e["event"], e["offset"], e.get("tag", e.get("character")), e.get("bytes", e.get("fault")))
         for e in events if e["event"] in ("not-carried", "malformed-tag")]
assert found == [("malformed-tag", 0, "[v11]", "out-of-range"), ("not-carried", 5, "酶", "A1 40"),
                 ("malformed-tag", 6, "[q1]", "unknown-tag"), ("malformed-tag", 12, "[s3", "never-closed")], found
assert [e["event"] for e in events][-2:] == ["prompt", "exit"] and events[-1]["status"] == 1
EOF

# Two prompts whose names meet in C are refused.
printf 'a-b\t一\na_b\t二\n' >"$work/clash.txt"
status=0
"$ctl" export --format c -f "$work/clash.txt" >/dev/null 2>"$work/clash.err" || status=$?
[ "$status" = 2 ] && grep -q 'lines 1 and 2 both give the C name "a_b"' "$work/clash.err" ||
  fail "a name collision: status $status, $(cat "$work/clash.err")"

for encoding in gbk big5; do
  "$ctl" --encoding $encoding export --format c -f "$work/prompts.txt" >"$work/prompts.h"
  {
    printf '#include "prompts.h"\n#include <stdio.h>\n'
    printf 'static void dump(const char *name, const uint8_t *bytes, size_t length)\n'
    printf '{\n    printf("%%s", name);\n'
    printf '    for (size_t i = 0; i < length; ++i)\n        printf(" %%02X", bytes[i]);\n'
    printf '    printf("\\n");\n}\nint main(void)\n{\n'
    for name in "${names[@]}"; do
      printf '    dump("%s", %s, %s_length);\n' "$name" "$name" "$name"
    done
    printf '    return 0;\n}\n'
  } >"$work/dump.c"
  cc -std=c99 -Wall -Wextra -Werror -o "$work/dump" "$work/dump.c" -I"$work" ||
    fail "the $encoding header does not compile"
  "$work/dump" >"$work/header.txt"
  : >"$work/dry.txt"
  for i in "${!names[@]}"; do
    printf '%s' "${names[$i]}" >>"$work/dry.txt"
    "$ctl" --encoding $encoding --dry-run say "${texts[$i]}" | sed 's/^[^ ]* ----> / /' | tr -d '\n' >>"$work/dry.txt"
    printf '\n' >>"$work/dry.txt"
  done
  diff "$work/dry.txt" "$work/header.txt" >&2 || fail "$encoding: the header's arrays are not say --dry-run's frames"

  # The binary and hex forms hold the same frames.
  "$ctl" --encoding $encoding export --format bin -f "$work/prompts.txt" | od -An -v -tx1 |
    tr -d ' \n' >"$work/bin.txt"
  cut -d' ' -f2- "$work/header.txt" | tr -d ' \n' | tr 'A-F' 'a-f' >"$work/all.txt"
  cmp -s "$work/bin.txt" "$work/all.txt" || fail "$encoding: --format bin"
  "$ctl" --encoding $encoding export --format hex -f "$work/prompts.txt" >"$work/hex.txt"
  [ "$(grep -c $'^long_prompt\tFD ' "$work/hex.txt")" = 2 ] || fail "$encoding: the long prompt's hex lines"
  cut -f2 "$work/hex.txt" | tr -d ' \n' | tr 'A-F' 'a-f' | cmp -s - "$work/all.txt" ||
    fail "$encoding: --format hex"
done
# check --play: the speaking time of each prompt, from its 41 to its 4F.
"$vboard" --silent --chars-per-second 400 >"$work/board.log" 2>&1 &
board=$!
for _ in $(seq 50); do
  grep -q 'listening on' "$work/board.log" && break
  sleep 0.1
done
pty=$(sed -n 's/.*listening on \(\/dev\/[^ ]*\).*/\1/p' "$work/board.log" | head -n1)
[ -n "$pty" ] || fail "the virtual board did not start: $(cat "$work/board.log")"
printf 'short\t你好\nlong\t%s\n' "$(python3 -c 'print("欢迎光临本店" * 20)')" >"$work/play.txt"
"$ctl" --port "$pty" --json check --play -f "$work/play.txt" >"$work/play.json" ||
  fail "check --play: status $?, $(cat "$work/play.json")"
python3 - "$work/play.json" <<'EOF' || fail "check --play: $(cat "$work/play.json")"
import json, sys
spoken = {e["name"]: e["seconds"] for e in map(json.loads, open(sys.argv[1], encoding="utf-8"))
          if e["event"] == "spoken"}
# 2 and 120 characters at 400 a second (5 ms and 0.3 s), give or take the line.
assert set(spoken) == {"short", "long"} and spoken["short"] < 0.1 and 0.25 < spoken["long"] < 1, spoken
EOF
[ "$(grep -c 'synthesis GBK' "$work/board.log")" = 2 ] || fail "the board heard: $(cat "$work/board.log")"
echo "passed"

#!/usr/bin/env bash
# levelsinline panel-png from the outside: output, the hit listing, and a
# one-line error with exit code 2 for each kind of bad input.
#   panel_png_cli.sh TOOL REF_DIR WORK_DIR
set -u
tool=$1 ref=$2 work=$3
mkdir -p "$work"
fail=0
check() {  # check WHAT WANT_CODE ARGS...
  local what=$1 want=$2
  shift 2
  "$tool" panel-png "$@" >"$work/out.txt" 2>"$work/err.txt"
  local code=$?
  if [ "$code" -ne "$want" ]; then
    echo "FAIL $what: exit $code, want $want"; cat "$work/err.txt"; fail=1
  elif [ "$want" -eq 2 ] && [ "$(wc -l <"$work/err.txt")" -ne 1 ]; then
    echo "FAIL $what: want one line on stderr"; cat "$work/err.txt"; fail=1
  fi
}

check "draw with hits" 0 "$ref/default.json" "$work/p.png" --hits
if [ "$(head -c 8 "$work/p.png" | od -An -tx1 | tr -d ' \n')" != "89504e470d0a1a0a" ]; then
  echo "FAIL draw: no PNG written"; fail=1
fi
if [ "$(head -n 2 "$work/out.txt")" != $'Capture -1 12 74 204 58\nMode 0 12 142 68 24' ] ||
   [ "$(tail -n 1 "$work/out.txt")" != "Resize -1 704 424 16 16" ]; then
  echo "FAIL hits listing:"; cat "$work/out.txt"; fail=1
fi
# Same state, same bytes, from two separate processes.
check "draw busy" 0 "$ref/busy.json" "$work/b1.png"
check "draw busy again" 0 "$ref/busy.json" "$work/b2.png"
cmp -s "$work/b1.png" "$work/b2.png" || { echo "FAIL: the same state gave different PNG bytes"; fail=1; }
check "draw without hits prints nothing" 0 "$ref/empty.json" "$work/q.png" --scale 0.5
[ -s "$work/out.txt" ] && { echo "FAIL: output without --hits"; fail=1; }

printf '{"mode": "Auto"}' >"$work/bad-type.json"
printf '{"mode": 1,' >"$work/bad-syntax.json"
printf '{"colour": 1}' >"$work/bad-field.json"
check "wrong type" 2 "$work/bad-type.json" "$work/x.png"
check "malformed JSON" 2 "$work/bad-syntax.json" "$work/x.png"
check "unknown field" 2 "$work/bad-field.json" "$work/x.png"
check "missing state file" 2 "$work/nonexistent.json" "$work/x.png"
check "unwritable output" 2 "$ref/empty.json" "$work/no/such/dir/x.png"
check "scale 0" 2 "$ref/empty.json" "$work/x.png" --scale 0
check "scale not a number" 2 "$ref/empty.json" "$work/x.png" --scale big
check "scale too large" 2 "$ref/empty.json" "$work/x.png" --scale 9
check "scale without value" 2 "$ref/empty.json" "$work/x.png" --scale
check "unknown option" 2 "$ref/empty.json" "$work/x.png" --nope
check "missing output" 2 "$ref/empty.json"
check "extra argument" 2 "$ref/empty.json" "$work/x.png" more
exit $fail

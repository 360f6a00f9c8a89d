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

# Hostile input and failing output: a one-line error naming the problem,
# never a crash, an exhausted memory or a success without an image.
check_err() {  # check_err WHAT WANT_CODE TEXT ARGS...
  local what=$1 want=$2 text=$3
  shift 3
  check "$what" "$want" "$@"
  grep -qF -- "$text" "$work/err.txt" || { echo "FAIL $what: stderr lacks '$text'"; cat "$work/err.txt"; fail=1; }
}
name40=$(printf 'n%.0s' $(seq 40))
printf '{"rows": [{"name": "%s"}]}' "$name40" >"$work/long-name.json"
printf '{"editText": "%s"}' "$name40" >"$work/long-edit.json"
printf '{"info": "%s"}' "$(head -c 385 /dev/zero | tr '\0' i)" >"$work/long-info.json"
{ printf '{"rows": ['; for i in $(seq 64); do printf '{},'; done; printf '{}]}'; } >"$work/rows65.json"
{ printf '{"name": "'; head -c 2000000 /dev/zero | tr '\0' x; printf '"}'; } >"$work/huge.json"
check_err "a directory as state" 2 "is a directory" "$work" "$work/x.png"
check_err "an endless state" 2 "is larger than 1 MiB" /dev/zero "$work/x.png"
check_err "a state of 2 MB" 2 "is larger than 1 MiB" "$work/huge.json" "$work/x.png"
check_err "a row name of 40 bytes" 2 "'rows[0].name' is 40 bytes long; it holds at most 39" "$work/long-name.json" "$work/x.png"
check_err "a rename text of 40 bytes" 2 "'editText' is 40 bytes long" "$work/long-edit.json" "$work/x.png"
check_err "an info line of 385 bytes" 2 "'info' is 385 bytes long; it holds at most 384" "$work/long-info.json" "$work/x.png"
check_err "65 rows" 2 "'rows' holds 65 rows; a panel lists at most 64" "$work/rows65.json" "$work/x.png"
check_err "a full disk" 1 "writing '/dev/full' failed: No space left on device" "$ref/empty.json" /dev/full
# The limits themselves are accepted: 39-byte names, a host's long track name.
printf '{"name": "%s", "rows": [{"name": "%s"}, {"isThis": true, "name": "%s"}], "editText": "%s"}' \
  "$(printf 'h%.0s' $(seq 384))" "${name40:1}" "$(printf 'h%.0s' $(seq 384))" "${name40:1}" >"$work/limits.json"
check "names at their limits" 0 "$work/limits.json" "$work/limits.png"
exit $fail

#!/usr/bin/env bash
# okb consult at a terminal (a pseudo-terminal made by script(1)) edits the
# answer line: "4", Left, Left, "-" is -4; "5", Ctrl+A, "-" is -5; Up, Up
# brings -4 back. From a pipe the same bytes are read as they are.
# LineEditingTest.sh OKB BASE
set -uo pipefail
okb=$1
base=$2
command -v script >/dev/null || { echo "script(1) missing: not checked"; exit 77; }
keys=$'4\e[D\e[D-\r5\x01-\r\e[A\e[A\r:quit\r'
expected='1) КУ (-4)
2) КУ (-5)
3) КУ (-4)'
failures=0
got=$(printf '%s' "$keys" | TERM=xterm timeout 60 script -qec "$(printf '%q consult %q' "$okb" "$base")" /dev/null |
  tr -d '\r' | grep -ao '^ *[0-9]) КУ ([-0-9]*)' | sed 's/^ *//')
if [ "$got" != "$expected" ]; then
  echo "FAIL: at a terminal the answers were [$got]"
  failures=1
fi
# A pipe is read as it comes: one line (CR alone ends none) that begins
# with 4, the escape bytes unread.
piped=$(printf '%s' "$keys" | "$okb" consult "$base" 2>/dev/null | grep -ao '^ *[0-9]) КУ ([-0-9]*)' | sed 's/^ *//')
if [ "$piped" != "1) КУ (4)" ]; then
  echo "FAIL: from a pipe the answers were [$piped]"
  failures=1
fi
[ $failures -eq 0 ] && echo "the answer line is edited at a terminal only"
exit $failures

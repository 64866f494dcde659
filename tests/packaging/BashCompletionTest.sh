#!/usr/bin/env bash
# The bash completion of okb on a few command lines, in a folder of known
# files: commands, options, option values and files by kind.
# BashCompletionTest.sh BINDIR COMPLETIONFILE
set -uo pipefail
export PATH="$1:$PATH"
source "$2"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch car.okb car-cases.csv notes.txt report.html
mkdir cars

failures=0
# complete "LINE" EXPECTED: the words of LINE (the last may be empty) are
# completed as bash would at the line's end; EXPECTED the sorted candidates.
complete_line() {
  local line=$1 expected=$2
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _okb 2>/dev/null
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $got != "$expected" ]]; then
    echo "FAIL: «$line» completes to [$got], expected [$expected]"
    failures=$((failures + 1))
  fi
}

complete_line "okb ch" "check"
complete_line "okb con" "consult"
complete_line "okb --ver" "--version"
complete_line "okb help ba" "batch"
complete_line "okb consult --ans" "--answers"
complete_line "okb consult car.okb --tr" "--trace"
complete_line "okb batch --rep" "--report"
complete_line "okb protect --f" "--force"
complete_line "okb consult car.okb --method " "cf p"
complete_line "okb batch car.okb cases.csv --missing " "skip unknown"
# A base is a .okb file (or a folder to go into), a case file a .csv.
complete_line "okb check " "car.okb cars/"
complete_line "okb batch car" "car.okb cars/"
complete_line "okb batch car.okb car" "car-cases.csv cars/"
complete_line "okb batch --threads 2 car.okb " "car-cases.csv cars/"
complete_line "okb consult car.okb --case " "car-cases.csv cars/"
complete_line "okb batch car.okb car-cases.csv --report r" "report.html"
# protect reads a plain text as well: any file.
complete_line "okb protect n" "notes.txt"

[[ $failures -eq 0 ]] && echo "bash completion completes every line"
exit $((failures > 0))

#!/usr/bin/env bash
# The manual pages say what --help says: the same commands of okb, and for
# okb, each of its commands, Ostrel and OKBEditor the same options; and each
# page renders without a warning and has a NAME line the index can read.
# ManPagesTest.sh BINDIR MANDIR
set -uo pipefail
bin=$1
man_dir=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Options as they stand in a text: --word, sorted, once each.
options_of_text() { grep -o -- '--[a-z][a-z-]*[a-z]' | sort -u; }
# In a page, options are written \-\-word.
options_of_page() { sed 's/\\-/-/g' | options_of_text; }

# The body of ".SS okb NAME ..." up to the next .SS or .SH.
subsection() { awk -v name="$2" '
  /^\.S[SH]/ { inside = 0 }
  $0 ~ "^\\.SS \"okb " name "( |\")" { inside = 1; next }
  inside { print }' "$1"; }
# The body of a section up to the next .SH.
section() { awk -v name="$2" '
  /^\.SH/ { inside = ($0 == ".SH " name); next }
  inside { print }' "$1"; }

compare() {  # what, from help, from page
  if [ "$2" != "$3" ]; then
    fail "$1: --help has [$(echo $2)], the page has [$(echo $3)]"
  fi
}

# okb's commands: the first word of each line under "Команды:" of okb --help.
commands=$("$bin/okb" --help | awk '/^Команды:/ { inside = 1; next } inside && /^$/ { exit }
  inside { print $1 }' | sort)
[ -n "$commands" ] || fail "okb --help lists no commands"

for lang in ru en; do
  page=$man_dir/$lang/okb.1
  page_commands=$(grep -o '^\.SS "okb [a-z]*' "$page" | sed 's/.*okb //' | sort)
  compare "$lang/okb.1 commands" "$commands" "$page_commands"
  for command in $commands; do
    compare "$lang/okb.1 okb $command" \
      "$("$bin/okb" "$command" --help | options_of_text | grep -vx -- --help)" \
      "$(subsection "$page" "$command" | options_of_page)"
  done
  for program in okb Ostrel OKBEditor; do
    options=OPTIONS
    [ "$lang" = ru ] && options=ПАРАМЕТРЫ
    page=$man_dir/$lang/$program.1
    # Every option of the program's own --help, and its short forms.
    help_options=$("$bin/$program" --help | sed -n '/^  -/p;/^  okb --/p' | grep -o -- '--[a-z][a-z-]*[a-z]' | sort -u)
    compare "$lang/$program.1 options" "$help_options" "$(section "$page" "$options" | options_of_page)"
  done
done

# Rendering: what Debian's policy asks a page to pass.
if command -v man >/dev/null && command -v groff >/dev/null; then
  for page in "$man_dir"/*/*.1; do
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings=all -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "$page: $warnings"
    warnings=$(preconv "$page" | groff -wall -man -Tutf8 -z 2>&1)
    [ -z "$warnings" ] || fail "$page: $warnings"
    lexgrog "$page" >/dev/null || fail "$page: lexgrog finds no NAME line"
  done
else
  echo "man or groff missing: rendering not checked"
fi

[ "$failures" -eq 0 ] && echo "manual pages agree with --help"
exit $((failures > 0))

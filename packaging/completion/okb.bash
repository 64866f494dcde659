# bash completion for okb. The commands and each command's options are read
# from okb's own --help, so a new command or option completes without an
# edit here; what an argument names (a base, a case file, any file) follows
# the placeholder the help's usage line gives it.

# The commands: the first word of each line under "Команды:" of okb --help.
_okb_commands() {
  "$1" --help 2>/dev/null | awk '/^Команды:/ { inside = 1; next }
    inside && /^$/ { exit } inside { print $1 }'
}

# The options of one command, as its help names them.
_okb_options() {
  "$1" "$2" --help 2>/dev/null | grep -o -- '--[a-z][a-z-]*[a-z]' | sort -u
}

# The placeholder of positional argument number $3 (from 1) of command $2 in
# its usage line: "Использование: okb batch БАЗА СЛУЧАИ [...]".
_okb_placeholder() {
  "$1" "$2" --help 2>/dev/null | awk -v n="$3" 'NR == 1 {
    k = 0
    for (i = 4; i <= NF; i++) { if ($i ~ /^\[/) break; if (++k == n) { print $i; exit } } }'
}

# Files whose names end in one of the given suffixes, and folders.
_okb_files() {
  local IFS=$'\n' pattern=$1
  COMPREPLY=()
  local f
  for f in $(compgen -f -- "$cur"); do
    if [[ -d $f ]]; then
      COMPREPLY+=("$f/")
    elif [[ -z $pattern || $f == @($pattern) ]]; then
      COMPREPLY+=("$f")
    fi
  done
  compopt -o nospace -o filenames 2>/dev/null
  [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} != */ ]] && compopt +o nospace 2>/dev/null
  return 0
}

_okb() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD - 1]}
  local okb=${COMP_WORDS[0]}
  COMPREPLY=()

  if [[ $COMP_CWORD -eq 1 ]]; then
    COMPREPLY=($(compgen -W "$(_okb_commands "$okb") help --help --version" -- "$cur"))
    return 0
  fi
  local command=${COMP_WORDS[1]}
  if [[ $command == help ]]; then
    [[ $COMP_CWORD -eq 2 ]] && COMPREPLY=($(compgen -W "$(_okb_commands "$okb")" -- "$cur"))
    return 0
  fi

  # The value of an option.
  case $prev in
    --method) COMPREPLY=($(compgen -W "cf p" -- "$cur")); return 0 ;;
    --missing) COMPREPLY=($(compgen -W "skip unknown" -- "$cur")); return 0 ;;
    --case) _okb_files '*.csv|*.CSV'; return 0 ;;
    --report) _okb_files '*.csv|*.html'; return 0 ;;
    --answers|--protocol|--*-file) _okb_files ''; return 0 ;;
    --row|--threads|--reliable) return 0 ;;
  esac
  # --scale=NO,YES: bash splits the word at "=".
  [[ $cur == --scale=* || $cur == = || $prev == = ]] && return 0

  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$(_okb_options "$okb" "$command")" -- "$cur"))
    [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == --scale ]] && COMPREPLY=(--scale=) && compopt -o nospace 2>/dev/null
    return 0
  fi

  # Which positional argument this is: the words after the command that are
  # neither options nor their values.
  local i n=0 word
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --method|--missing|--case|--report|--answers|--protocol|--*-file|--row|--threads|--reliable) ((i++)) ;;
      -*) ;;
      *) ((n++)) ;;
    esac
  done
  case $(_okb_placeholder "$okb" "$command" $((n + 1))) in
    ФАЙЛ|БАЗА) _okb_files '*.okb|*.OKB' ;;
    СЛУЧАИ) _okb_files '*.csv|*.CSV' ;;
    "") ;;
    *) _okb_files '' ;;
  esac
  return 0
}

complete -F _okb okb

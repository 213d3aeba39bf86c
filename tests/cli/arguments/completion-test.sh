#!/usr/bin/env bash
# The bash completion of morvane-render, as bash runs it: registered for the command, and what it
# offers for a few command lines (COMP_WORDS as bash splits them, "=" a word of its own).
#
#   completion-test.sh COMPLETION_SCRIPT MORVANE_RENDER WORK_DIR
set -uo pipefail
script=$(realpath "$1") render=$(realpath "$2") work=$3
status=0
expect() {  # DESCRIPTION EXPECTED ACTUAL
  if [ "$2" = "$3" ]; then
    echo "ok: $1"
  else
    printf 'FAIL: %s\n  expected: %s\n  actual:   %s\n' "$1" "$2" "$3"
    status=1
  fi
}

# shellcheck source=/dev/null
source "$script"
expect "complete -p names the function" "complete -F _morvane_render morvane-render" \
  "$(complete -p morvane-render)"

# What the completion offers for the words, the last one being completed: sorted, one line.
offered() {
  COMP_WORDS=(morvane-render "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _morvane_render
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

rm -rf "$work" && mkdir -p "$work/sub" && cd "$work" || exit 1
touch -- hills.dat dem.TIF scan.csv tile.hgt.zip old.png page.html notes.md -odd.dat
expect "options by their start" "--step" "$(offered a.dat --st)"
expect "every colour option" "--colour --colour-bar" "$(offered a.dat --col)"
expect "operations after --step, each waiting for its N" \
  "RotateObserverAzimuth= RotateObserverElevation=" "$(offered a.dat --step RotateO)"
expect "operations after --step=" "Zoom=" "$(offered a.dat --step = Zo)"
expect "colour maps" "green grey terrain viridis" "$(offered a.dat --colour '')"
expect "relief scales" "true" "$(offered a.dat --relief t)"
expect "output formats" "dat gif html png svg webp" "$(offered a.dat -o - --format '')"
expect "input formats" "raster" "$(offered --input-format r)"
expect "nothing to offer for a number" "" "$(offered a.dat --size '')"
expect "inputs by the extensions read, any case, and folders" "-odd.dat dem.TIF hills.dat scan.csv sub tile.hgt.zip" \
  "$(offered '')"
expect "outputs by the extensions written, and folders" "-odd.dat hills.dat old.png page.html sub" \
  "$(offered hills.dat -o '')"
expect "surface data files after --write-dat" "-odd.dat hills.dat sub" "$(offered hills.dat --write-dat '')"
expect "after --, files even for a dash" "-odd.dat" "$(offered -o a.png -- -)"

# The names it offers are those the tool takes, as its message for a wrong one lists them.
names_taken() {  # OPTION PLACEHOLDER: the names of the message, sorted, one line
  "$render" a.dat -o a.png "$1" "$2" 2>&1 | head -1 | sed -E 's/.*: //; s/ or /, /' | tr -d ' ' | tr ',' '\n' |
    LC_ALL=C sort | paste -sd ' '
}
for option in --colour --relief --input-format --format; do
  expect "the names of $option" "$(names_taken "$option" qqqq)" "$(offered "$option" '' | tr ' ' '\n' | LC_ALL=C sort | paste -sd ' ')"
done
expect "the operations" "$(names_taken --step Qqqq=1)" "$(offered --step '' | tr -d = | tr ' ' '\n' | LC_ALL=C sort | paste -sd ' ')"

# The options it offers are those --help lists, no more and no fewer.
from_help=$("$render" --help | grep -oE '^  (-h, )?-[-a-z]+' | sed -E 's/^  //; s/, /\n/' | LC_ALL=C sort | paste -sd ' ')
expect "the options of --help" "$from_help" "$(offered - | tr ' ' '\n' | grep -v '^--$' | LC_ALL=C sort | paste -sd ' ')"
exit $status

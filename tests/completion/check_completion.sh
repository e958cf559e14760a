#!/bin/bash
# The bash completion scripts as bash runs them: each registers its
# function, and a few command lines complete as a user expects. The words
# are given the way bash splits them (with the colon of "/L:" a word break,
# as by default, and without).
# Usage: check_completion.sh COMPLETION_FOLDER
set -u
folder=$1
failures=0

source "$folder/tonleim" || exit 1
source "$folder/tonleim-tag" || exit 1

expect() {
  local name=$1 expected=$2 actual=$3
  if [[ $expected != "$actual" ]]; then
    echo "FAIL $name: expected [$expected], got [$actual]"
    failures=$((failures + 1))
  fi
}

expect "tonleim registered" "complete -F _tonleim tonleim" "$(complete -p tonleim)"
expect "tonleim-tag registered" "complete -F _tonleim_tag tonleim-tag" "$(complete -p tonleim-tag)"

# complete FUNCTION LINE WORD...: the completion of the last word, with the
# line up to the cursor as typed; the replies sorted, one blank apart.
complete_words() {
  local function=$1 line=$2
  shift 2
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  "$function" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
touch a.mp3 b.MP3 c.txt liste.txt
mkdir sub

expect "inputs: .mp3 files and folders" "a.mp3 b.MP3 sub" \
  "$(complete_words _tonleim "tonleim out.mp3 " tonleim out.mp3 "")"
expect "a switch in either case" "/Z" "$(complete_words _tonleim "tonleim out.mp3 /z" tonleim out.mp3 /z)"
expect "every switch of the help screen" "/? /A /G /H /K /L: /P /S /T /U /V /Z" \
  "$(complete_words _tonleim "tonleim out.mp3 /" tonleim out.mp3 / | tr ' ' '\n' |
     grep -E '^/([A-Z?]|L:)$' | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')"
expect "the list switch" "/L:" "$(complete_words _tonleim "tonleim out.mp3 /L" tonleim out.mp3 /L)"
expect "the list file behind the colon" "liste.txt" \
  "$(complete_words _tonleim "tonleim out.mp3 /L:li" tonleim out.mp3 /L : li)"
expect "the list file right behind the colon" "a.mp3 b.MP3 c.txt liste.txt sub" \
  "$(complete_words _tonleim "tonleim out.mp3 /L:" tonleim out.mp3 /L :)"
expect "the list file without the colon as a break" "/L:liste.txt" \
  "$(complete_words _tonleim "tonleim out.mp3 /L:li" tonleim out.mp3 /L:li)"

expect "the commands" "chapters copy extract-picture remove set show" \
  "$(complete_words _tonleim_tag "tonleim-tag " tonleim-tag "")"
expect "commands by their start" "set show" "$(complete_words _tonleim_tag "tonleim-tag s" tonleim-tag s)"
expect "options of set" "--picture --picture-description --picture-type" \
  "$(complete_words _tonleim_tag "tonleim-tag set --pic" tonleim-tag set --pic)"
expect "options of remove" "--both --dry-run --help --recursive --v1 --v2" \
  "$(complete_words _tonleim_tag "tonleim-tag remove --" tonleim-tag remove --)"
expect "options of show" "--json" "$(complete_words _tonleim_tag "tonleim-tag show --j" tonleim-tag show --j)"
expect "picture types" "1 10 11 12 13 14 15 16 17 18 19" \
  "$(complete_words _tonleim_tag "tonleim-tag set --picture-type 1" tonleim-tag set --picture-type 1)"
expect "pictures to remove" "all" \
  "$(complete_words _tonleim_tag "tonleim-tag set --remove-picture a" tonleim-tag set --remove-picture a)"
expect "a value is not completed" "" \
  "$(complete_words _tonleim_tag "tonleim-tag set --title " tonleim-tag set --title "")"
expect "files of a command" "a.mp3 b.MP3 sub" \
  "$(complete_words _tonleim_tag "tonleim-tag show " tonleim-tag show "")"

if ((failures > 0)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"

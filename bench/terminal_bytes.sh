#!/usr/bin/env bash
# Terminal bytes of whole sessions: each program on a pty against ncurses
# showing the very same screens (one refresh per line), for a random session
# of LINES distinct keys per program (with "mixed": repeats, erasing, empty
# lines and, in treeedit, deletes).
#   bench/terminal_bytes.sh BUILD_DIR [LINES] [SEED] [mixed]
set -euo pipefail
build=${1:?build directory}
lines=${2:-200}
seed=${3:-1}
mixed=()
[[ ${4:-} == mixed ]] && mixed=(--mixed)
bench=$build/bench
[[ -x $bench/ncurses_replay ]] || { echo "ncurses_replay was not built (no libncurses-dev)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TERM=${TERM_FOR_BYTES:-xterm-256color}
printf '%-10s %28s %28s %8s %8s\n' program "ours: first/lines/total" "ncurses: first/lines/total" lines whole
for program in treebuild treeedit baltree; do
    "$bench/least_work" --session "$program" "$seed" "$lines" "${mixed[@]}" >"$work/$program.in"
    "$bench/least_work" "$program" --frames "$work/$program.frames" <"$work/$program.in" >/dev/null
    read -r -a ours <<<"$("$bench/pty_bytes" "$work/$program.in" -- "$build/$program" | tr -dc '0-9 \n' | tr -s ' ')"
    read -r -a theirs <<<"$("$bench/pty_bytes" "$work/$program.in" -- "$bench/ncurses_replay" "$work/$program.frames" | tr -dc '0-9 \n' | tr -s ' ')"
    # fields: first, lines count, lines bytes, last, total, exit
    ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
    printf '%-10s %28s %28s %8s %8s\n' "$program" "${ours[0]}/${ours[2]}/${ours[4]}" \
        "${theirs[0]}/${theirs[2]}/${theirs[4]}" "$(ratio "${ours[2]}" "${theirs[2]}")" "$(ratio "${ours[4]}" "${theirs[4]}")"
done

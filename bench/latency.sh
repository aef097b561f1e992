#!/usr/bin/env bash
# Enter typed to the last byte of the update it brings, on an 80x25 pty, once
# treebuild holds 1,000 nodes: the program, ncurses showing the very same
# screens (one refresh per line), and a bare pty (head echoing the line) as
# the floor under both. Each figure is the median over TIMED lines; ROUNDS
# runs of the three, interleaved, give medians of those.
#   bench/latency.sh BUILD_DIR [TIMED] [ROUNDS] [SEED]
# With AGAINST=PROGRAM another treebuild is timed alongside, in the same rounds.
set -euo pipefail
build=${1:?build directory}
timed=${2:-100}
rounds=${3:-9}
seed=${4:-1}
bench=$build/bench
[[ -x $bench/ncurses_replay ]] || { echo "ncurses_replay was not built (no libncurses-dev)"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TERM=${TERM_FOR_BYTES:-xterm-256color}
# The timed keys are each above all before them: each goes down the right
# edge into the corner, drawn last there, so that each line shows a change.
{
    "$bench/least_work" --session treebuild "$seed" 1000 | head -n 1000
    for ((i = 0; i < timed; ++i)); do printf '~~~%03d\n' "$i"; done
    echo 00
} >"$work/in"
"$bench/least_work" treebuild --frames "$work/frames" <"$work/in" >/dev/null
lines=$(wc -l <"$work/in")
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for ((round = 0; round < rounds; ++round)); do
    for who in ours ${AGAINST:+against} ncurses floor; do
        case $who in
            ours) command=("$build/treebuild") ;;
            against) command=("$AGAINST") ;;
            ncurses) command=("$bench/ncurses_replay" "$work/frames") ;;
            floor) command=(head -n "$lines") ;;
        esac
        "$bench/pty_bytes" --quiet 3 --latency 1000 "$work/in" -- "${command[@]}" |
            awk '{ print $7 }' >>"$work/$who"
    done
done
floor=$(median <"$work/floor")
echo "median of $rounds rounds, $timed lines each, line end to last byte, above a bare pty's $floor us:"
for who in ours ${AGAINST:+against} ncurses; do
    case $who in
        ours) name="$build/treebuild" ;;
        against) name=$AGAINST ;;
        ncurses) name="ncurses, the same screens" ;;
    esac
    echo "  $name: $(($(median <"$work/$who") - floor)) us"
done

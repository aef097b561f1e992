#!/usr/bin/env bash
# Runs every fuzz target of a build on its seeds and its fixed inputs once,
# then for a bounded time, side by side, each on a copy of its seed corpus:
# what a run finds stays out of the repository. Fixed inputs (fuzz/fixed/)
# are too slow to mutate: a baltree session that fills its heap takes most of a
# second under the sanitizers.
# Usage: fuzz/run.sh <build-dir> <seconds>
set -euo pipefail

if [[ $# -ne 2 ]]; then
    echo "usage: $0 <build-dir> <seconds>" >&2
    exit 2
fi
build=$(cd "$1" && pwd)
seconds=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tree-fuzz.XXXXXX")

targets=()
for seeds in "$here"/corpus/*/; do
    name=$(basename "$seeds")
    if [[ -x "$build/fuzz/${name}_fuzz" ]]; then
        targets+=("$name")
    else
        echo "fuzz: no target ${name}_fuzz in $build/fuzz" >&2
        exit 1
    fi
done

for name in "${targets[@]}"; do
    inputs=("$here/corpus/$name"/*)
    if [[ -d "$here/fixed/$name" ]]; then inputs+=("$here/fixed/$name"/*); fi
    if ! "$build/fuzz/${name}_fuzz" "${inputs[@]}" >"$work/$name.fixed.log" 2>&1; then
        echo "fuzz: ${name}_fuzz fails on a committed input; its log:"
        tail -n 60 "$work/$name.fixed.log"
        exit 1
    fi
    echo "fuzz: ${name}_fuzz passes its ${#inputs[@]} committed inputs"
done

pids=()
for name in "${targets[@]}"; do
    mkdir -p "$work/$name/corpus" "$work/$name/crashes"
    cp "$here/corpus/$name"/* "$work/$name/corpus/"
    # One worker each; a slow input (a long session redrawn after every
    # line) is a hang past 30 s.
    "$build/fuzz/${name}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$name/crashes/" "$work/$name/corpus" >"$work/$name/log" 2>&1 &
    pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
    name=${targets[$i]}
    if wait "${pids[$i]}"; then
        runs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$name/log" | grep -o '[0-9]*$' || echo '?')
        cov=$(grep -o 'cov: [0-9]*' "$work/$name/log" | tail -1 || true)
        echo "fuzz: ${name}_fuzz ok, $runs inputs in ${seconds} s, $cov"
    else
        failed=1
        echo "fuzz: ${name}_fuzz FAILED; its log:"
        tail -n 60 "$work/$name/log"
        for crash in "$work/$name/crashes"/*; do
            [[ -e "$crash" ]] || continue
            echo "fuzz: reproducer $crash:"
            od -A d -c "$crash" | head -n 20
        done
    fi
done

if [[ $failed -ne 0 ]]; then
    echo "fuzz: logs and reproducers kept in $work"
    exit 1
fi
rm -rf "$work"

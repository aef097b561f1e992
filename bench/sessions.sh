#!/usr/bin/env bash
# The sessions the instruction counts are taken on, printed to standard output:
#   bench/sessions.sh treebuild [LINES] [SEED]   LINES distinct random 6-letter
#       lower-case keys, then 00
#   bench/sessions.sh treeedit [LINES] [SEED]    LINES commands, 70% +xx of a
#       random 2-letter key, 30% -xx of a key in the tree (+xx while it is
#       empty), then an end line
# For example, instructions by callgrind, the screen to a file:
#   bench/sessions.sh treebuild >in && valgrind --tool=callgrind build/treebuild <in >out
set -euo pipefail
program=${1:?treebuild or treeedit}
lines=${2:-2000}
seed=${3:-1}
case $program in
treebuild | treeedit) ;;
*) echo "sessions.sh: no session for $program" >&2; exit 2 ;;
esac
awk -v program="$program" -v lines="$lines" -v seed="$seed" '
function letter() { return substr("abcdefghijklmnopqrstuvwxyz", 1 + int(rand() * 26), 1) }
BEGIN {
    srand(seed)
    if (program == "treebuild") {
        while (n < lines) {
            k = ""
            for (i = 0; i < 6; ++i) k = k letter()
            if (!(k in seen)) { seen[k] = 1; print k; ++n }
        }
        print "00"
        exit
    }
    # The keys in the tree, in a list that a deletion fills from its end.
    for (n = 0; n < lines; ++n) {
        if (size > 0 && rand() < 0.3) {
            i = 1 + int(rand() * size)
            k = keys[i]
            keys[i] = keys[size--]
            delete present[k]
            print "-" k
        } else {
            k = letter() letter()
            if (!(k in present)) { present[k] = 1; keys[++size] = k }
            print "+" k
        }
    }
    print "x"
}'

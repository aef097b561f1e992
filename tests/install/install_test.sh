#!/usr/bin/env bash
# install_test.sh CHECK BUILD SCRATCH [GROFF [MANDOC]]: one check of what is
# installed beside the programs built in BUILD, against what their --help
# says. Exit status 77: skipped, for want of a tool.
# shellcheck disable=SC2016  # the scripts given to bash -c expand their words there
set -euo pipefail
check=$1 build=$2 scratch=$3 groff=${4:-} mandoc=${5:-}
programs=(treebuild treeedit baltree)
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# The labels of --help's options, one a line: "--color[=WHEN]", "-h, --help";
# two blanks or the line's end close a label.
help_labels() {
    "$build/$1" --help | sed -n '/^Options:$/,$p' | sed -n 's/^  \(-\([^ ]\| [^ ]\)*\).*/\1/p'
}

# The words the completion should offer for them at the first argument:
# every name, and "--name=" too where a value may be joined to it.
help_words() {
    help_labels "$1" | sed 's/, /\n/; s/ [A-Z]*$//; s/=[A-Z]*$/=/; s/^\(.*\)\[=[A-Z]*\]$/\1\n\1=/'
}

case $check in
manuals)
    [[ -n $groff ]] || { echo "no groff"; exit 77; }
    for program in "${programs[@]}"; do
        page=$build/texts/$program.1
        # At its own width, and at that of a terminal of 80 columns as man sets it.
        for width in '' '-Tutf8 -rLL=78n'; do
            # shellcheck disable=SC2086  # none, or a device and a width
            warnings=$("$groff" -ww -z -man $width "$page" 2>&1) || fail "$program.1: groff failed"
            [[ -z $warnings ]] || fail "$program.1: groff $width warns: $warnings"
        done
        if [[ -n $mandoc ]]; then
            warnings=$("$mandoc" -T lint "$page" 2>&1) || true
            [[ -z $warnings ]] || fail "$program.1: mandoc -T lint: $warnings"
        fi
        # Every option of --help, as its label, heads an entry of the page's OPTIONS.
        text=$("$groff" -man -Tascii -P-cbou "$page" 2>/dev/null)
        # (an entry's head is the line above its text, which stands further in,
        # or, a head shorter than that indent, the start of its text's first line)
        options=$(sed -n '/^OPTIONS$/,/^[A-Z]/p' <<<"$text" |
            awk '/^              [^ ]/ && head != "" { print head } { head = "" }
                 /^       [^ ]/ && substr($0, 14, 1) == " " && substr($0, 15, 1) != " " {
                     label = substr($0, 8, 6); sub(/ +$/, "", label); if (label ~ /^-[^ ]*$/) { print label; next } }
                 /^       [^ ]/ { head = substr($0, 8) }')
        [[ $options == "$(help_labels "$program")" ]] ||
            fail "$program.1: the options are not --help's:"$'\n'"$options"$'\n'"--help:"$'\n'"$(help_labels "$program")"
        for section in NAME SYNOPSIS DESCRIPTION OPTIONS KEYS "EXIT STATUS" EXAMPLES "SEE ALSO"; do
            grep -qx "$section" <<<"$text" || fail "$program.1: no $section"
        done
    done
    grep -q 'ERRORINF\.\$\$\$' "$build/texts/baltree.1" || fail "baltree.1 does not name its error file"
    ;;
completion)
    for program in "${programs[@]}"; do
        all=$(help_words "$program" | sort)
        later=$(grep -vxE -- '-h|--help|--version' <<<"$all")
        long=$(grep -- '^--' <<<"$all")
        # Each case: the words before the cursor as bash parts them ('='
        # is a word of its own), the word at the cursor last; what is offered.
        while IFS='|' read -r words offered; do
            got=$(bash --norc --noprofile -c '
                source "$1"
                eval "COMP_WORDS=($2 $3)"
                COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
                _treeprograms_options
                printf "%s\n" "${COMPREPLY[@]}" | sort' \
                complete "$build/texts/$program.bash" "$program" "$words")
            # shellcheck disable=SC2086  # a word an offer
            want=$(printf '%s\n' $offered | sort)
            [[ $got == "$want" ]] || fail "$program $words<TAB>: offered [${got//$'\n'/ }], not [${want//$'\n'/ }]"
        done <<CASES
''|${all//$'\n'/ }
--|${long//$'\n'/ }
--frames ''|${later//$'\n'/ }
--explain --co|--color --color=
--color = ''|auto always never
--color = al|always
--color=n|--color=never
--delay ''|
--delay = ''|
--delay 5 --ex|--explain
--frames --he|
--format = ''|text svg html
--format=s|--format=svg
--frames --palette = ''|screen print
--palette=p|--palette=print
--st|--step
-|${all//$'\n'/ }
CASES
    done
    ;;
values)
    # Every option --help lists, with every value the completion offers for
    # it, is one the program takes: the table and the reading of the command
    # line agree.
    for program in "${programs[@]}"; do
        while read -r label; do
            [[ $label == -h,* || $label == --help || $label == --version ]] && continue
            name=${label%%[[ =]*}
            values=$(bash --norc --noprofile -c 'source "$1"; COMP_WORDS=("$2" "$3" = ""); COMP_CWORD=3
                _treeprograms_options; echo "${COMPREPLY[*]}"' _ "$build/texts/$program.bash" "$program" "$name")
            case $label in
            *'[='*) runs=("$name") ;;
            *=*) runs=() ;;
            *' '*) runs=() ;;
            *) runs=("$name") ;;
            esac
            # A value that may be anything is given as a number.
            for value in ${values:-0}; do
                case $label in
                *'[='* | *=*) runs+=("$name=$value") ;;
                *' '*) runs+=("$name $value" "$name=$value") ;;
                esac
            done
            for run in "${runs[@]}"; do
                # shellcheck disable=SC2086  # an option and its value
                printf 'm\n00\n' | "$build/$program" $run >/dev/null 2>"$scratch/err" && status=0 || status=$?
                # --step wants its output on a terminal: refused for where it
                # runs, not for its arguments, it says so without the usage.
                [[ $status -eq 0 || ($status -eq 2 && $run == --step && $(grep -c '^Usage:' "$scratch/err") -eq 0) ]] ||
                    fail "$program $run: exit $status, $(head -n 1 "$scratch/err")"
            done
        done < <(help_labels "$program")
    done
    ;;
install)
    # As the README has a user without root install it.
    home=$scratch/home
    prefix=$home/.local
    rm -rf "$home"
    cmake --install "$build" --prefix "$prefix" >"$scratch/install.log" ||
        { cat "$scratch/install.log"; fail "cmake --install failed"; exit 1; }
    for program in "${programs[@]}"; do
        [[ -x $prefix/bin/$program ]] || fail "no bin/$program"
        [[ $("$prefix/bin/$program" --version) == "$("$build/$program" --version)" ]] || fail "$program --version"
        [[ -f $prefix/share/bash-completion/completions/$program ]] || fail "no completion for $program"
        # bash-completion's loader finds it there, by the command's name.
        loader=/usr/share/bash-completion/bash_completion
        if [[ -f $loader ]]; then
            found=$(env -u XDG_DATA_HOME -u BASH_COMPLETION_USER_DIR HOME="$home" bash --norc -c \
                'source "$1"; _completion_loader "$2"; complete -p "$2"' _ "$loader" "$program" 2>&1) || true
            [[ $found == "complete -F _treeprograms_options $program" ]] || fail "bash-completion's loader: $found"
        fi
        # man finds the page from the program's folder on PATH, as for --prefix ~/.local.
        found=$(PATH=$prefix/bin:/usr/bin:/bin MANPATH='' man -w "$program" 2>&1) || true
        [[ $found == "$prefix/share/man/man1/$program.1.gz" ]] || fail "man -w $program: $found"
        # The pages installed name the examples where they were installed.
        if [[ $program == baltree ]]; then
            zcat "$prefix/share/man/man1/baltree.1.gz" | grep -qF "< $prefix/share/doc/treeprograms/examples/rotations.txt" ||
                fail "baltree.1 does not name the installed examples"
        fi
    done
    diff -r "$(dirname "$0")/../../examples" "$prefix/share/doc/treeprograms/examples" || fail "examples/ not installed whole"
    page=$(grep -o 'TREE_PAGE_DIR:PATH=.*' "$build/CMakeCache.txt" | cut -d= -f2-)
    if [[ -f $page/index.html ]]; then
        diff -r "$page" "$prefix/share/treeprograms/page" || fail "the page not installed whole"
    else
        [[ ! -e $prefix/share/treeprograms ]] || fail "a page installed that was not built"
    fi
    ;;
*)
    echo "install_test.sh: no check $check" >&2
    exit 2
    ;;
esac
[[ $failures -eq 0 ]]

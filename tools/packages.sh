# shellcheck shell=bash disable=SC2034  # the lists are for the scripts that source this
# What the scripts need from Debian, and the one way they get it: run as
# root, what is missing is installed; otherwise the apt-get line that would
# install it is printed, for the caller to run and then try again.
# Sourced by ./run-tests, ./build-web and .ci/run.

# A shell started with no environment at all has a PATH of its own but
# passes none on, and cmake, for one, cannot find itself without it.
export PATH

# The programs, the tests and the benchmarks. localedef makes the Latin-1
# locale that the terminal tests of other character sets run in from the
# definitions in `locales`. xmllint (libxml2-utils) checks the images are well
# formed; groff and man read the manual pages for their tests.
native_packages=(cmake g++ make libgtest-dev libbenchmark-dev tmux locales libxml2-utils groff-base man-db)
# The browser page: emscripten, whose tools load Debian's acorn, and npm for
# xterm.js (Debian's npm brings Node.js where there is none).
page_packages=(emscripten node-acorn npm)
# The page's tests: chromium, and its setuid sandbox for a user without root
# who may make no user namespace (a container, a chroot), where chromium has
# no other sandbox and does not start.
browser_packages=(chromium chromium-sandbox)
# The Debian package, built, checked and installed: dpkg-shlibdeps (in
# dpkg-dev) names what the programs depend on, lintian checks it, mandoc
# lints the manual pages a second way, bash-completion loads the completion.
package_packages=(dpkg-dev lintian mandoc bash-completion)
# The fuzzers: clang and its libFuzzer.
fuzz_packages=(clang libclang-rt-14-dev)

# Those of the packages named that are missing here, on one line; nothing
# where there is no dpkg to ask.
missing_packages() {
    command -v dpkg-query >/dev/null 2>&1 || return 0
    local package status missing=()
    for package in "$@"; do
        case $package in
            # Any npm will do, Node.js's own included.
            npm) command -v npm >/dev/null 2>&1 && continue ;;
            # Root runs chromium without a sandbox, and a user who may make a
            # user namespace has chromium's own.
            chromium-sandbox) [[ $(id -u) -eq 0 ]] || unshare --user true 2>/dev/null && continue ;;
        esac
        status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
        [[ $status == "install ok installed" ]] || missing+=("$package")
    done
    echo "${missing[*]}"
}

# The line a user without root runs to install them.
install_line() {
    echo "sudo apt-get update && sudo apt-get install -y --no-install-recommends $*"
}

# need_packages WHO AGAIN PACKAGE...: returns once those packages are there.
# As root it installs the missing ones; otherwise WHO says which are missing
# and the line that installs them before the command AGAIN, and the script
# stops with exit code 1.
need_packages() {
    local who=$1 again=$2
    shift 2
    if ! command -v dpkg-query >/dev/null 2>&1; then
        echo "$who: no dpkg-query, so nothing is installed; it needs what Debian calls $*"
        return 0
    fi
    local missing
    missing=$(missing_packages "$@")
    [[ -n $missing ]] || return 0
    if [[ $(id -u) -eq 0 ]]; then
        echo "$who: installing $missing"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update
        # shellcheck disable=SC2086  # one word a package
        apt-get install -y --no-install-recommends $missing
    else
        echo "$who: missing $missing; install them and run $again again:" >&2
        install_line "$missing" >&2
        exit 1
    fi
}

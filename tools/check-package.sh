#!/usr/bin/env bash
# check-package.sh BUILD: makes the Debian package from the build folder
# BUILD (cpack -G DEB), has lintian look for errors in it, installs it with
# apt-get as an administrator would, uses what it installed (the programs,
# their manual pages and completion, the page when it was built), removes it
# and checks that nothing of it is left. Needs root, and a machine where the
# package is not installed already.
set -euo pipefail

build=$(cd "${1:?usage: check-package.sh BUILD}" && pwd)
package=treeprograms
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/${package}_${version}_$(dpkg --print-architecture).deb

fail() {
    echo "check-package: $*" >&2
    exit 1
}

[[ $(id -u) -eq 0 ]] || fail "installing the package needs root"
if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed'; then
    fail "$package is installed already; remove it first (apt-get remove --purge $package)"
fi

echo "+ cpack -G DEB"
(cd "$build" && rm -f "$deb" && cpack -G DEB >cpack.log) || { cat "$build/cpack.log"; fail "cpack failed"; }
[[ -f $deb ]] || fail "cpack made no $deb"

echo "+ lintian $deb"
# Its line about running as root is no finding.
lintian --fail-on error "$deb" 2> >(grep -v 'running with root privileges' >&2)

echo "+ apt-get install $deb"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y --no-install-recommends "$deb" >"$build/package-install.log" ||
    { cat "$build/package-install.log"; fail "apt-get install failed"; }
mapfile -t files < <(dpkg-query -L "$package")

for program in treebuild treeedit baltree; do
    [[ $(command -v "$program") == /usr/bin/$program ]] || fail "$program is not /usr/bin/$program"
    [[ $("$program" --version) == "$program $version" ]] || fail "$program --version: $("$program" --version)"
    [[ $(man -w "$program") == /usr/share/man/man1/$program.1.gz ]] || fail "man -w $program: $(man -w "$program" 2>&1)"
    # As an interactive bash finds it: bash-completion's loader, by the command's name.
    completion=$(bash --norc -c 'source /usr/share/bash-completion/bash_completion
        _completion_loader "$1"; complete -p "$1"' _ "$program" 2>&1) || true
    [[ $completion == "complete -F _treeprograms_options $program" ]] || fail "no completion for $program: $completion"
done
MANWIDTH=80 man baltree 2>/dev/null | grep -q 'ERRORINF\.\$\$\$' || fail "man baltree does not show its page"
echo '00' | treebuild >/dev/null || fail "treebuild does not run"
[[ -f /usr/share/doc/$package/examples/rotations.txt ]] || fail "no examples"
if [[ -f $(sed -n 's/^TREE_PAGE_DIR:PATH=//p' "$build/CMakeCache.txt")/index.html ]]; then
    [[ -f /usr/share/$package/page/index.html ]] || fail "the page was built but not installed"
fi
echo "installed: ${#files[@]} paths, treebuild --version, man -w and completion of each program work"

echo "+ apt-get remove --purge $package"
apt-get remove --purge -y "$package" >>"$build/package-install.log" ||
    { cat "$build/package-install.log"; fail "apt-get remove failed"; }
left=()
for path in "${files[@]}"; do
    # The folders it shares with other packages stay.
    [[ -d $path && $path != *$package* ]] && continue
    [[ -e $path || -L $path ]] && left+=("$path")
done
[[ ${#left[@]} -eq 0 ]] || fail "left behind: ${left[*]}"
dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' && fail "still installed"
echo "removed: nothing of it is left"

#!/usr/bin/env bash
# The installed tree: cmake --install into a temporary DESTDIR puts every file of
# installed-files.txt in place, and the installed programs, run from folders that hold no
# tables, find the installed tables and fonts; started as the desktop entry starts it, the
# window opens in the home folder, *.acp files are of the type that the entry opens, and the
# shells find the completion.
# usage: install_test.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1 source=$2
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

DESTDIR="$work/root" "${CMAKE:-cmake}" --install "$build" >"$work/install.log"
prefix=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$build/CMakeCache.txt")
root="$work/root$prefix"
while read -r file; do
  [ -z "$file" ] || [ "${file:0:1}" = "#" ] || compgen -G "$root/$file" >/dev/null ||
    fail "not installed: $file"
done <"$here/installed-files.txt"

# Nothing of the build or the source tree is reachable from the installed programs.
unset ACIP2RTF_TABLES ACIP_FONT_DIR
mkdir "$work/empty"
cd "$work/empty"
version=$("$root/bin/acip2rtf" --version)
[[ $version == *"tables: $root/share/acip2rtf/tables (installed with the program)"* ]] ||
  fail "acip2rtf --version: $version"
cp "$source/data/lama.acp" .
"$root/bin/acip2rtf" lama.acp 2>"$work/err" || fail "acip2rtf lama.acp: $(cat "$work/err")"
[ ! -s "$work/err" ] || fail "acip2rtf lama.acp warned: $(cat "$work/err")"
"$build/bin/acip2rtf" --tables "$source/data" -o "$work/reference.rtf" lama.acp
cmp -s lama.acp.rtf "$work/reference.rtf" || fail "the installed tables give another document"
# The installed Python module, with its tables built in (ACIP_PYTHON_PRELOAD: the runtimes that
# a module built with AddressSanitizer needs loaded first).
modules=$(dirname "$(compgen -G "$root/lib/python3*/dist-packages/acip2rtf.*.so")")
python_env=(PYTHONPATH="$modules")
[ -z "${ACIP_PYTHON_PRELOAD:-}" ] ||
  python_env+=(LD_PRELOAD="$ACIP_PYTHON_PRELOAD" ASAN_OPTIONS=detect_leaks=0)
env "${python_env[@]}" /usr/bin/python3 -c '
import acip2rtf, sys
sys.exit(acip2rtf.to_rtf(open("lama.acp", "rb").read()) != open(sys.argv[1], "rb").read())
' "$work/reference.rtf" || fail "the installed Python module gives another document"

# drokvar --version needs no display.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/drokvar" --version 2>/dev/null)
[[ $version == *"tables: $root/share/acip2rtf/tables (installed with the program)"* ]] ||
  fail "drokvar --version: $version"
[[ $version == *"fonts: $root/share/fonts/truetype/acip2rtf (Zhonkar, ZhonkarPlus, Zhonmig)"* ]] ||
  fail "drokvar --version: $version"
# With lama.acp beside it the window opens and stays until it is closed (here: the timeout).
status=0
QT_QPA_PLATFORM=offscreen timeout 2 "$root/bin/drokvar" 2>"$work/err" || status=$?
[ "$status" -eq 124 ] || fail "drokvar ended with $status: $(cat "$work/err")"
! grep -q "cannot" "$work/err" || fail "drokvar: $(cat "$work/err")"

# Started from the menu (the desktop entry's --home) in a home folder of its own, where the user
# has no lama.acp, the window opens on the installed sample.
mkdir "$work/home"
status=0
HOME="$work/home" QT_QPA_PLATFORM=offscreen timeout 2 "$root/bin/drokvar" --home 2>"$work/err" ||
  status=$?
[ "$status" -eq 124 ] || fail "drokvar --home ended with $status: $(cat "$work/err")"
! grep -q "cannot" "$work/err" || fail "drokvar --home: $(cat "$work/err")"

# The desktop entry opens a file from the file manager in the home folder; *.acp files are of
# the MIME type it opens. The manual pages format cleanly.
entry="$root/share/applications/drokvar.desktop"
grep -qx "Exec=drokvar --home %f" "$entry" || fail "desktop entry: $(grep Exec= "$entry")"
grep -qx "MimeType=text/x-acip;" "$entry" || fail "desktop entry: $(grep MimeType= "$entry")"
! grep -q "^Path=" "$entry" || fail "desktop entry: $(grep Path= "$entry")"
mkdir -p "$work/mime/packages"
cp "$root/share/mime/packages/acip2rtf.xml" "$work/mime/packages/"
update-mime-database "$work/mime" 2>"$work/err" || fail "update-mime-database: $(cat "$work/err")"
grep -q "^50:text/x-acip:\*\.acp$" "$work/mime/globs2" ||
  fail "*.acp is not text/x-acip: $(cat "$work/mime/globs2")"
# Debian's bash-completion finds the completion where the install put it, as it finds those of
# /usr/share; Debian's zsh looks for packages' completion functions where it went.
XDG_DATA_DIRS="$root/share" bash --norc -c '
  . /usr/share/bash-completion/bash_completion && __load_completion acip2rtf &&
  complete -p acip2rtf' >"$work/complete" 2>&1 || fail "bash-completion: $(cat "$work/complete")"
grep -qx "complete -F _acip2rtf acip2rtf" "$work/complete" || fail "bash: $(cat "$work/complete")"
zsh -f -c 'print -l $fpath' | grep -qx /usr/share/zsh/vendor-completions ||
  fail "zsh does not look in /usr/share/zsh/vendor-completions"
for page in acip2rtf drokvar; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$page.1: $warnings"
done
echo "installed tree: ok"

#!/usr/bin/env bash
# The Debian package: cpack -G DEB makes it; it holds every file of installed-files.txt under
# /usr, depends on the libraries the programs link (dpkg-shlibdeps), and its desktop entry
# opens files in the home folder. lintian finds nothing to say of it, nor desktop-file-validate
# of the desktop entry.
# usage: deb_test.sh BUILD_DIR
set -euo pipefail
build=$1
here=$(dirname "$0")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

"${CPACK:-cpack}" --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1 ||
  fail "cpack: $(tail -20 "$work/cpack.log")"
deb=$(ls "$work"/acip2rtf_*.deb)
dpkg-deb -c "$deb" | awk '{print $6}' >"$work/contents"
while read -r file; do
  [ -z "$file" ] || [ "${file:0:1}" = "#" ] || {
    found=
    while read -r entry; do
      # shellcheck disable=SC2053 # file is a pattern
      if [[ $entry == ./usr/$file ]]; then found=1; break; fi
    done <"$work/contents"
    [ -n "$found" ] || fail "not in the package: /usr/$file"
  }
done <"$here/installed-files.txt"

[ "$(dpkg-deb -f "$deb" Package)" = acip2rtf ] || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
for library in libc6 libstdc++6 libqt6widgets6 libqt6gui6 libqt6core6; do
  [[ $depends == *"$library "* || $depends == *"$library," || $depends == *"$library" ]] ||
    fail "Depends lacks $library: $depends"
done
dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/drokvar.desktop \
  >"$work/drokvar.desktop"
grep -qx "Exec=drokvar --home %f" "$work/drokvar.desktop" ||
  fail "the desktop entry starts another command: $(grep Exec= "$work/drokvar.desktop")"
desktop-file-validate "$work/drokvar.desktop" >"$work/validate.log" 2>&1 ||
  fail "desktop-file-validate: $(cat "$work/validate.log")"
lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$work/lintian.log")"
echo "package: ok ($(basename "$deb"), $(stat -c %s "$deb") bytes)"

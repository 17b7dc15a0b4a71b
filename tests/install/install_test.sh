#!/usr/bin/env bash
# Installing a build: "install" puts both programs and their man pages under a temporary root with
# cmake --install; "package" makes the Debian package of the build, has lintian check it (no error
# or warning) and unpacks it into one. Either way the programs run from there: vandara-setup makes a
# data directory and vandara writes its bulletins in it, the man pages show, and vandara(1) and the
# README name every setting vandara --help lists.
# Usage: install_test.sh BUILD_DIR VERSION install|package
set -euo pipefail
build=$1 version=$2 how=$3
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

case $how in
  install)
    cmake --install "$build" --prefix "$root/usr" >/dev/null
    ;;
  package)
    (cd "$build" && cpack -G DEB -B "$root/out" >/dev/null)
    deb=$(ls "$root"/out/vandara_"$version"-*_*.deb)
    dpkg-deb --field "$deb" Depends | grep -q libsqlite3 || { echo "the package does not depend on SQLite"; exit 1; }
    dpkg-deb --field "$deb" Depends | grep -q libical || { echo "the package does not depend on libical"; exit 1; }
    dpkg-deb --field "$deb" Depends | grep -q libpq5 || { echo "the package does not depend on libpq"; exit 1; }
    if ! report=$(lintian --fail-on error,warning "$deb" 2>&1); then
      echo "lintian finds errors or warnings in the package:"
      echo "$report"
      exit 1
    fi
    dpkg-deb --extract "$deb" "$root"
    ;;
esac

fail() { echo "$*"; exit 1; }
[ "$("$root/usr/bin/vandara" --version)" = "vandara $version" ] || fail "vandara --version"
[ "$("$root/usr/bin/vandara-setup" --version)" = "vandara-setup $version" ] || fail "vandara-setup --version"
"$root/usr/bin/vandara-setup" "$root/data" >/dev/null || fail "vandara-setup could not make the data files"
(cd "$root/data" && VANDARA_CONSOLE=headless "$root/usr/bin/vandara" /TODAYBULL </dev/null >/dev/null) || fail "vandara /TODAYBULL"
[ -s "$root/data/todaycal.asc" ] || fail "no bulletin was written"
for page in vandara vandara-setup; do
  file="$root/usr/share/man/man1/$page.1.gz"
  [ -f "$file" ] || fail "no man page $page(1)"
  MANWIDTH=80 man -l "$file" 2>/dev/null | grep -q "^NAME" || fail "man page $page(1) does not show"
done
manual=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/vandara.1.gz" 2>/dev/null)
readme=$(dirname "$0")/../../README.md
settings=$("$root/usr/bin/vandara" --help | sed -n '/^Settings/,$p' | awk '/^  [A-Z]/ {print $1}')
[ -n "$settings" ] || fail "vandara --help lists no settings"
for name in $settings vandara.conf; do
  grep -qw -- "$name" <<<"$manual" || fail "vandara(1) does not name $name"
done
for name in $settings; do
  grep -q "^| .*\`$name\`.* | " "$readme" || fail "the README's table of settings does not name $name"
done
echo "$how: programs and man pages work"

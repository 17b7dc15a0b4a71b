#!/usr/bin/env bash
# The state check fails on a library that keeps state of its own: a global, a function's static,
# and a name of the described kind that is no reference.
# Usage: namespace_state_fires_test.sh CXX CHECK EXCEPTIONS WORKDIR
set -euo pipefail
cxx=$1 check=$2 exceptions=$3 work=$4
mkdir -p "$work"
cat >"$work/stray.cpp" <<'SOURCE'
namespace vandara {
int strayCount = 0;
short gisStray = 1;
int next() { static int calls = 0; return ++calls + strayCount + gisStray; }
}  // namespace vandara
SOURCE
"$cxx" -c -O2 -o "$work/stray.o" "$work/stray.cpp"
rm -f "$work/libstray.a"
ar rcs "$work/libstray.a" "$work/stray.o"
# Only the stray library: the exceptions then match nothing, which the check names too.
if "$check" "$exceptions" "$work/libstray.a" 2>"$work/found.txt"; then
  echo "the check passed a library with state of its own" >&2
  exit 1
fi
for name in vandara::strayCount vandara::gisStray 'vandara::next()::calls'; do
  grep -qF "mutable state outside the context: $name " "$work/found.txt" || {
    echo "the check did not name $name:" >&2
    cat "$work/found.txt" >&2
    exit 1
  }
done

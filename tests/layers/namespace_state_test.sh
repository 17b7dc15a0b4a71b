#!/usr/bin/env bash
# No mutable state at namespace scope or in a function's statics outside the context: every object
# that the libraries keep in a writable section (.data, .bss, their thread-local kin; not
# .data.rel.ro) must be one of the exceptions listed, each under the reason it is allowed.
# Usage: namespace_state_test.sh EXCEPTIONS LIBRARY.a...
# An exception line is "any REGEX", "ref REGEX" (a name bound once to a field of the context, so
# the size of a reference) or "const REGEX" (a constant made at start-up or at its first use, which
# an optimised build may leave out); REGEX must match the whole demangled name. An "any" or "ref"
# exception that matches nothing fails too, so the list stays the tree's.
set -euo pipefail
exceptions=$1
shift

declare -a kinds patterns used
reasoned=false
while IFS= read -r line; do
  case "$line" in
    '') reasoned=false ;;
    '#'*) reasoned=true ;;
    any\ * | ref\ * | const\ *)
      if ! $reasoned; then
        echo "$exceptions: an exception without its reason: $line" >&2
        exit 1
      fi
      kinds+=("${line%% *}")
      patterns+=("${line#* }")
      used+=(0)
      ;;
    *)
      echo "$exceptions: not an exception: $line" >&2
      exit 1
      ;;
  esac
done <"$exceptions"

status=0
for library in "$@"; do
  # sysv format: name|value|class|type|size|line|section; objects in writable sections only
  while IFS='|' read -r name hex section; do
    bytes=$((16#${hex:-0}))
    allowed=false
    for i in "${!patterns[@]}"; do
      if [[ $name =~ ^(${patterns[$i]})$ ]]; then
        if [[ ${kinds[$i]} == ref && $bytes -ne 8 ]]; then continue; fi
        allowed=true
        used[$i]=1
        break
      fi
    done
    if ! $allowed; then
      echo "$(basename "$library"): mutable state outside the context: $name ($section, $bytes bytes)" >&2
      status=1
    fi
  done < <(nm -C -f sysv --defined-only "$library" 2>/dev/null | awk -F'|' '
    function trim(s) { gsub(/^ +| +$/, "", s); return s }
    NF >= 7 {
      name = trim($1); type = trim($4); section = trim($7)
      if (type !~ /OBJECT|TLS/) next
      if (section !~ /^\.(data|bss|tdata|tbss)(\.|$)/ || section ~ /^\.data\.rel\.ro/) next
      # a static'"'"'s guard, an unwinding reference, AddressSanitizer'"'"'s indicators
      if (name ~ /^guard variable for / || name ~ /^DW\.ref\./ || name ~ /^__odr_asan/) next
      printf "%s|%s|%s\n", name, trim($5), section
    }' | sort -u)
done

for i in "${!patterns[@]}"; do
  if [[ ${used[$i]} == 0 && ${kinds[$i]} != const ]]; then
    echo "$exceptions: an exception that matches nothing: ${kinds[$i]} ${patterns[$i]}" >&2
    status=1
  fi
done
exit $status

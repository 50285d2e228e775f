#!/usr/bin/env bash
# Prints the include arrows between the source folders: one line per pair of folders, with the
# number of quoted #include lines in the first folder's .cpp/.h files that name a file in the
# second. A folder is the top-level folder (app, locate, condition, measure, common, tests) or,
# under tools/, the companion program's own folder (tools/report, ...). Includes of a file in
# the same folder and of system headers are not counted. --tests leaves the *_test.cpp files in;
# by default they are left out, so that the arrows are those of the product and its programs.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
with_tests=0
if [ "${1:-}" = "--tests" ]; then with_tests=1; fi
git ls-files '*.cpp' '*.h' | while read -r file; do
  if [ "$with_tests" = 0 ] && [[ "$file" == *_test.cpp ]]; then continue; fi
  { grep -hoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[^"]+"' "$file" || true; } |
    sed -E 's/.*"([^"]+)"/\1/' | while read -r target; do
      printf '%s %s\n' "$file" "$target"
    done
done | awk '
  function folder(path,   parts, n) {
    n = split(path, parts, "/")
    if (n < 2) return ""
    if (parts[1] == "tools" && n >= 3) return parts[1] "/" parts[2]
    return parts[1]
  }
  {
    from = folder($1); to = folder($2)
    if (to == "" || from == "" || from == to) next
    count[from " -> " to]++
  }
  END { for (arrow in count) printf "%-36s %d\n", arrow, count[arrow] }' | sort

#!/usr/bin/env bash
# The layering of the sources: each product folder includes only the folders below it,
#
#   app/        -> locate/, condition/, measure/, common/
#   locate/     -> condition/, measure/, common/
#   condition/  -> common/
#   measure/    -> common/
#   common/     -> nothing
#
# tests included: locate/'s tests have stage files of their own (locate/test_stage_files.h)
# instead of app/'s output tree. No product folder includes tools/, and only test files include
# tests/ (the shared test support). Prints each include that breaks the rule and fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
status=0
# <folder> <the folders it must not include>
check() {
  local folder="$1" forbidden="$2"
  if grep -rnE "#include \"($forbidden)/" "$folder"; then
    echo "$folder/ must not include ${forbidden//|/\/, }/: it stands below them" >&2
    status=1
  fi
}
check common 'app|locate|condition|measure|tools'
check condition 'app|locate|measure|tools'
check measure 'app|locate|condition|tools'
check locate 'app|tools'
check app 'tools'
if grep -rnE '#include "tests/' app common condition locate measure --include='*.cpp' \
  --include='*.h' --exclude='*_test.cpp'; then
  echo "only test files include tests/" >&2
  status=1
fi
exit "$status"

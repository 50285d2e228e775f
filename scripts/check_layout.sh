#!/usr/bin/env bash
# The layering of the sources: each product folder includes only the folders below it,
#
#   app/        -> locate/, condition/, measure/, common/
#   locate/     -> condition/, measure/, common/
#   condition/  -> common/
#   measure/    -> common/
#   common/     -> nothing
#
# and within measure/, the two measurements stand side by side: the printed count's stages
# (measure/*) and the second opinion (measure/second_opinion/) include nothing of each other, so
# that the second opinion stays an independent look at the photo.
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
# The printed count's stages: the files directly in measure/.
if grep -nE '#include "measure/second_opinion/' measure/*.h measure/*.cpp; then
  echo "the printed count's stages in measure/ must not include the second opinion" >&2
  status=1
fi
if grep -rnE '#include "measure/[a-z_]+\.h"' measure/second_opinion; then
  echo "the second opinion in measure/second_opinion/ must not include the printed count's stages" >&2
  status=1
fi
if grep -rnE '#include "tests/' app common condition locate measure --include='*.cpp' \
  --include='*.h' --exclude='*_test.cpp'; then
  echo "only test files include tests/" >&2
  status=1
fi
exit "$status"

#!/usr/bin/env bash
# The layering of the sources: common/, condition/ and measure/ include nothing from app/,
# locate/ or tools/, and no product folder includes anything from tools/. Prints each include
# that breaks it and fails.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
status=0
if grep -rnE '#include "(app|locate|tools)/' common condition measure; then
  echo "common/, condition/ and measure/ must not include app/, locate/ or tools/" >&2
  status=1
fi
if grep -rnE '#include "tools/' app common condition locate measure; then
  echo "the product folders must not include tools/" >&2
  status=1
fi
exit "$status"

#!/usr/bin/env bash
# Makes the Debian package in a build folder, unpacks it into a fresh root folder as dpkg would
# install it, checks what it holds and what it depends on, and runs the installed programs on the
# sample workspace with nothing of the build tree on any path: the installed crosswalk must write
# exactly what the build's crosswalk writes, the results file first.
# Usage: check_package.sh BUILD_FOLDER
set -euo pipefail
build="$(cd "${1:?usage: check_package.sh BUILD_FOLDER}" && pwd)"
fail() {
  echo "check_package.sh: $*" >&2
  exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root"

version="$(sed -n 's/^#define CROSSWALK_VERSION "\(.*\)"$/\1/p' "$build/generated/crosswalk_version.h")"
package="$build/crosswalk_${version}_$(dpkg --print-architecture).deb"
rm -f "$package"
if ! (cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack could not make the package"
fi
[ -f "$package" ] || fail "cpack made no $package"
dpkg-deb -x "$package" "$root"

programs="$(cd "$root/usr/bin" && ls | tr '\n' ' ')"
[ "$programs" = "crosswalk crosswalk_calibrate crosswalk_frames crosswalk_generate crosswalk_report crosswalk_review crosswalk_survey " ] ||
  fail "usr/bin holds '$programs', not the seven programs a user runs"
[ -f "$root/usr/share/doc/crosswalk/README.md" ] || fail "no usr/share/doc/crosswalk/README.md"
depends="$(dpkg-deb -f "$package" Depends)"
for library in libopencv-core libopencv-imgcodecs libopencv-imgproc libexiv2 libcpp-httplib libstdc++6; do
  grep -q "$library" <<<"$depends" || fail "Depends ($depends) names no $library"
done
if readelf -d "$root"/usr/bin/* | grep -E 'R(UN)?PATH'; then
  fail "an installed program looks for libraries in a folder of its own"
fi

# The installed programs run with a bare environment: no build folder on PATH, no library path.
installed() { env -i PATH=/usr/bin:/bin HOME="$work" "$root/usr/bin/$1" "${@:2}"; }
installed crosswalk_generate "$work/installed" --seed 7 >/dev/null 2>&1 ||
  fail "the installed crosswalk_generate could not write the sample"
cp -a "$work/installed" "$work/built"
(cd "$work/installed/run" && installed crosswalk >/dev/null 2>"$work/installed.err") ||
  fail "the installed crosswalk failed: $(cat "$work/installed.err")"
(cd "$work/built/run" && "$build/bin/crosswalk" >/dev/null 2>&1) || fail "the build's crosswalk failed"
[ -s "$work/installed/output/results.txt" ] || fail "the installed crosswalk wrote no results"
cmp "$work/built/output/results.txt" "$work/installed/output/results.txt" ||
  fail "the installed crosswalk's results file differs from the build's"
# The run record beside the results is the program's own bookkeeping, none of the outputs: how
# far each run got is told as it goes, in an order that the workers' timing decides.
diff -r -x .crosswalk-run.json "$work/built/output" "$work/installed/output" >/dev/null ||
  fail "the installed crosswalk's output tree differs from the build's"
# The review server starts from the package alone and says what it needs.
set +e
(cd "$work/installed/run" && installed crosswalk_review --port 0 >/dev/null 2>"$work/review.err")
status=$?
set -e
[ "$status" = 2 ] && grep -q "run crosswalk_report first" "$work/review.err" ||
  fail "the installed crosswalk_review without a report: status $status, $(cat "$work/review.err")"
echo "$(basename "$package"): the installed crosswalk wrote the build's results on the sample"

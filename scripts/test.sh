#!/usr/bin/env bash
# Sets up, builds and runs every test: the unit and end-to-end suites in a Release build, the
# Debian package installed into a fresh root folder and run on the sample, the same suites again
# under AddressSanitizer and UndefinedBehaviorSanitizer, and a short run of each fuzz target.
# Both builds treat warnings as errors, the tracked sources must match .clang-format, and the
# product's sources must pass the checks of .clang-tidy. Run it as root: the survey tests start
# a one-node Slurm cluster, whose slurmd runs jobs as their users. Here a test whose real
# component cannot start (the cluster, setpriv, a tmpfs mount, a memory cgroup, ogrinfo, a
# program of the build) fails with the reason.
set -euo pipefail
export CROSSWALK_REQUIRE_COMPONENTS=1
root="$(cd "$(dirname "$0")/.." && pwd)"
CROSSWALK_WITH_BROWSER=1 CROSSWALK_WITH_CLUSTER=1 CROSSWALK_WITH_FORMAT=1 \
  bash "$root/scripts/setup.sh"

echo "== Layout of the tracked sources against .clang-format" >&2
(cd "$root" && git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)

jobs="$(nproc)"
echo "== Release build and tests" >&2
bash "$root/scripts/build.sh" "$root/build" -DCROSSWALK_WERROR=ON
echo "== clang-tidy on the product's sources" >&2
bash "$root/scripts/clang_tidy.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure -j"$jobs"

echo "== The Debian package, installed into a fresh root folder, on the sample" >&2
bash "$root/scripts/check_package.sh" "$root/build"

echo "== The sample run and its review page in a real browser, then a later survey compared" >&2
page_dir="$(mktemp -d)"
trap 'rm -rf "$page_dir"' EXIT
page_ws="$page_dir/sample"
print_ws="$page_dir/print"
later_ws="$page_dir/later"
"$root/build/bin/crosswalk_generate" "$page_ws" --seed 7 >/dev/null 2>&1
(cd "$page_ws/run" && "$root/build/bin/crosswalk" >/dev/null 2>&1 && "$root/build/bin/crosswalk_report" >/dev/null)
bash "$root/tools/report/screenshot_test.sh" "$page_ws"
echo "== The review server: hostile requests, SIGKILL during saves, the check view in Chromium" >&2
bash "$root/tools/review/review_test.sh" "$root/build/bin" "$page_ws" "$page_dir/review.png"
school_at_last_crossing() {  # <workspace> <layer>: a school at its last measured crossing
  perl -MJSON::PP -e 'local $/; my $d = decode_json(<STDIN>);
    my ($f) = grep { $_->{properties}{status} eq "ok" } reverse @{$d->{features}};
    print encode_json({type => "FeatureCollection", features => [{type => "Feature",
      properties => {name => "Test school"}, geometry => $f->{geometry}}]})' \
    <"$1/output/report/crossings.geojson" >"$2"
}
# The repaint list, long enough to fill two printed pages: every verified result of a survey of
# 36 photos, and every other photo of it checked "repaint" by eye as an inspector would through
# crosswalk_review (a survey this small has too few verified results to fill two pages), with a
# school at one of its crossings so that the priority area reorders the list, here and in the
# later survey.
"$root/build/bin/crosswalk_generate" "$print_ws" --seed 7 --photos 36 >/dev/null 2>&1
(cd "$print_ws/run" && "$root/build/bin/crosswalk" >/dev/null 2>&1 && "$root/build/bin/crosswalk_report" >/dev/null)
school_at_last_crossing "$print_ws" "$page_dir/print_school.geojson"
awk -F, 'NR == 1 { print "name,verdict,stripes,wear_class,note,checked_at"; next }
  NR % 2 == 0 { print $1 ",repaint,,3,paint gone at the kerb,2027-01-04T09:30:00Z" }' \
  "$print_ws/output/report/results.csv" >"$print_ws/output/report/checks.csv"
(cd "$print_ws/run" &&
  "$root/build/bin/crosswalk_report" --repaint-at 0 --priority "$page_dir/print_school.geojson" >/dev/null)
bash "$root/tools/report/repaint_print_test.sh" --min-pages 2 "$print_ws"
# The same crossings 90 days later, compared with them.
"$root/build/bin/crosswalk_generate" "$later_ws" --seed 7 --photos 36 --later-survey 90 >/dev/null 2>&1
(cd "$later_ws/run" && "$root/build/bin/crosswalk" >/dev/null 2>&1 &&
  "$root/build/bin/crosswalk_report" --compare "$print_ws/output/report/results.csv" \
    --repaint-at 30 --priority "$page_dir/print_school.geojson" >/dev/null)
bash "$root/tools/report/screenshot_test.sh" "$later_ws"
bash "$root/tools/report/repaint_print_test.sh" "$later_ws"

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests" >&2
bash "$root/scripts/build.sh" "$root/build-sanitize" -DCROSSWALK_SANITIZE=ON -DCROSSWALK_WERROR=ON
ASAN_OPTIONS=detect_leaks=1:halt_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure -j"$jobs"

if [ -x "$root/tools/fuzz/run_fuzz.sh" ]; then
  echo "== Fuzz targets, briefly" >&2
  bash "$root/tools/fuzz/run_fuzz.sh" 30
fi

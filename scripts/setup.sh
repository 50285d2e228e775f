#!/usr/bin/env bash
# Installs what the build and the tests need from Debian's packages. As root it installs them;
# otherwise it prints the one command to run and stops.
set -euo pipefail

# libpugixml-dev reads GPX tracks and libavformat-dev a video's creation time; Debian's ffmpeg
# makes the H.264 MP4 of the frames tests.
packages=(g++ cmake make pkg-config libopencv-dev nlohmann-json3-dev libgtest-dev libgmock-dev
  libbenchmark-dev clang libclang-rt-14-dev libexiv2-dev libgdal-dev libpugixml-dev
  libavformat-dev libavutil-dev ffmpeg)
# The Debian package: cpack finds its dependencies with dpkg-shlibdeps, which needs file.
packages+=(dpkg-dev file)
# The review page is checked in a real browser, and its GeoJSON file in GDAL's ogrinfo, only by
# the test command; the printed repaint list is read back with poppler's tools.
if [ "${CROSSWALK_WITH_BROWSER:-0}" = 1 ]; then packages+=(chromium gdal-bin poppler-utils); fi
# The test command checks the layout of the tracked sources against .clang-format, and the
# product's sources with clang-tidy (its package also holds run-clang-tidy).
if [ "${CROSSWALK_WITH_FORMAT:-0}" = 1 ]; then packages+=(clang-format clang-tidy); fi
# The survey tests and the survey's overhead figures run a one-node Slurm cluster.
if [ "${CROSSWALK_WITH_CLUSTER:-0}" = 1 ]; then packages+=(slurmctld slurmd slurm-client munge); fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run this, then the same command again:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null

# What the browser checks share, sourced by them: a page's file:// URL, and headless Chromium
# started afresh for each call. The sourcing script sets $browser (the program) and $work (a
# folder of its own, for the profiles and the browser's log).

# file:// URL of a path, each byte outside the unreserved set percent-encoded.
file_url() {
  local s out="" c i
  s=$(realpath "$1")
  local LC_ALL=C
  for ((i = 0; i < ${#s}; i++)); do
    c=${s:i:1}
    case "$c" in
      [A-Za-z0-9._~/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf 'file://%s' "$out"
}

# Each call gets a new, empty profile so that nothing from an earlier run is reused.
run_browser() {
  local profile
  profile=$(mktemp -d "$work/profile.XXXXXX")
  local flags=(--headless --disable-gpu --disable-quic --no-first-run
    --disable-background-networking --disable-component-update --disable-sync
    --user-data-dir="$profile")
  if [ "$(id -u)" = 0 ]; then flags+=(--no-sandbox); fi
  timeout 120 "$browser" "${flags[@]}" "$@" 2>>"$work/browser.log"
}

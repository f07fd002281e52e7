#!/usr/bin/env bash
# Screenshots of the browser console in headless Chromium (Debian package
# "chromium"; not part of CI): the idle page, then the page once a purchase
# driven through the console's own endpoints has printed its receipt.
#
#   tools/console/screenshot.sh URL OUTDIR [STEP...]
#
# URL is the address the console printed; SIZE (default 1280,800) is the
# window. Each STEP is "key:NAME",
# "swipe:CARD", "pin:DIGITS" (typed on the PIN pad) or "wait:SECONDS"; the
# default drives a purchase of 250,000 rials with the "rich" test card and
# its PIN, then asks for the printed receipt.
set -euo pipefail
url=${1:?console address}
out=${2:?output folder}
shift 2
steps=("$@")
if ((${#steps[@]} == 0)); then
  steps=(swipe:rich wait:3 key:1 wait:2 key:2 wait:1 key:5 wait:1 key:0 wait:1 key:0 wait:1 key:0 wait:1
         key:0 wait:1 key:enter wait:3 pin:1234 wait:8 key:clear wait:4)
fi
mkdir -p "$out"
host=${url#http://}
host=${host%%/*}

# A fresh profile each time; everything that would reach the network is off.
shot() {
  local profile
  profile=$(mktemp -d)
  chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --hide-scrollbars \
    --window-size="${SIZE:-1280,800}" --virtual-time-budget=4000 --screenshot="$1" "$url" >/dev/null 2>&1
  rm -rf "$profile"
  echo "$1"
}
post() {
  curl -sS -H "Content-Type: application/json" -H "Origin: http://$host" -d "$2" "$url${1#/}" >/dev/null
}
pages() { curl -sS "${url}api/state" | python3 -c 'import json,sys; print(len(json.load(sys.stdin)["pages"]))'; }

shot "$out/1-idle.png"
before=$(pages)
for s in "${steps[@]}"; do
  case $s in
    key:*) post /api/key "{\"key\": \"${s#key:}\"}" ;;
    swipe:*) post /api/swipe "{\"card\": \"${s#swipe:}\"}" ;;
    pin:*) post /api/pin "{\"pin\": \"${s#pin:}\"}" ;;
    wait:*) sleep "${s#wait:}" ;;
    *) echo "unknown step $s" >&2; exit 2 ;;
  esac
  sleep 0.3
done
for _ in $(seq 60); do
  [ "$(pages)" -gt "$before" ] && break
  sleep 1
done
[ "$(pages)" -gt "$before" ] || echo "no receipt was printed" >&2
shot "$out/2-receipt.png"

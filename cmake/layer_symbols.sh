#!/bin/sh
# Fails when a static library of the product's layers uses a symbol that only
# a library above it defines: a call upward, however the link would join it.
# Arguments: NM STAMP NAME=ARCHIVE..., lowest layer first.
set -eu
nm_tool=$1
stamp=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
i=0
for pair in "$@"; do
  i=$((i + 1))
  name=${pair%%=*}
  archive=${pair#*=}
  echo "$name" > "$work/name.$i"
  "$nm_tool" -g --defined-only --no-demangle "$archive" 2>/dev/null > "$work/nm.$i" || true
  awk 'NF == 3 { print $3 }' "$work/nm.$i" | sort -u > "$work/def.$i"
  # Weak definitions (W, V) and strong ones apart: a weak function that a
  # library above replaces with a strong one is a call upward too.
  awk 'NF == 3 && ($2 == "W" || $2 == "V") { print $3 }' "$work/nm.$i" | sort -u > "$work/weak.$i"
  awk 'NF == 3 && $2 != "W" && $2 != "V" { print $3 }' "$work/nm.$i" | sort -u > "$work/strong.$i"
  "$nm_tool" -u --no-demangle "$archive" 2>/dev/null | awk '{ print $NF }' | sort -u > "$work/und.$i"
done
count=$i
failed=0
: > "$work/below"
i=1
while [ "$i" -le "$count" ]; do
  sort -u "$work/below" "$work/def.$i" -o "$work/below"
  # What this layer needs and neither it nor a layer below defines...
  comm -23 "$work/und.$i" "$work/below" > "$work/open"
  j=$((i + 1))
  while [ "$j" -le "$count" ]; do
    # ...and a layer above does.
    comm -12 "$work/open" "$work/def.$j" | while read -r sym; do
      echo "layer check: $(cat "$work/name.$i") uses $sym, which $(cat "$work/name.$j") above it defines" >&2
    done
    if [ -n "$(comm -12 "$work/open" "$work/def.$j")" ]; then failed=1; fi
    # A weak definition here that a strong one above replaces at link time.
    comm -12 "$work/weak.$i" "$work/strong.$j" > "$work/replaced"
    while read -r sym; do
      echo "layer check: $(cat "$work/name.$i") defines $sym weak, which $(cat "$work/name.$j") above it replaces" >&2
    done < "$work/replaced"
    if [ -s "$work/replaced" ]; then failed=1; fi
    j=$((j + 1))
  done
  i=$((i + 1))
done
if [ "$failed" -ne 0 ]; then
  echo "layer check: calls must run downward (cmake/Layering.cmake)" >&2
  exit 1
fi
touch "$stamp"

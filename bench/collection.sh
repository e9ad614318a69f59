#!/bin/bash
# Times the inbound collection against the shell tools that do the same job,
# each figure a ratio of medians over alternating runs:
#   (a) rename path, 2000 new files of 1 KiB:  full run vs mv IN/* OUT/
#   (b) copy path, one 512 MiB file:           full run vs cp + sync + rm
#   (c) peak memory, 512 MiB copy vs 1 KiB copy (difference in KiB)
# Usage: bench/collection.sh [path/to/kestrove]   (default build/kestrove)
# RUNS sets the number of runs of each side (default 11).
set -euo pipefail

binary=$(realpath "${1:-build/kestrove}")
bench=$(realpath "$(dirname "$0")")
runs=${RUNS:-11}
[[ -x $binary ]] || { echo "no program at $binary" >&2; exit 1; }
. "$bench/common.sh"
require_time

# On the disk rather than on tmpfs: the copy's flush must reach a device.
# TMPDIR picks the file system. The anchor does the same work as the run:
# copy with the time, put the copy on disk, delete the source.
# The prefix stays short, as a configured directory holds 40 characters.
work=$(mktemp -d "${TMPDIR:-/tmp}/kb-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# One full run in the current directory: elapsed nanoseconds and the peak
# resident set in KiB.
timed_run() {
  echo "$(timed /usr/bin/time -f %M -o "$work/rss" "$binary")" \
    "$(tail -n 1 "$work/rss")"
}

echo "(a) rename path, 2000 files of 1 KiB, $runs runs each"
mkdir -p "$work/a" && cd "$work/a"
configure "${work^^}/A/IN/" "${work^^}/A/OUT/"
time_rename_path "$binary" "$runs"

echo "(b, c) copy path, one 512 MiB file, $runs runs each"
mkdir -p "$work/b" && cd "$work/b"
configure 'IN\' 'OUT\'
head -c $((512 << 20)) /dev/urandom >"$work/big"
program_b=() anchor_b=() memory_big=()
for ((run = 0; run < runs; run++)); do
  deliver_files 0 && cp "$work/big" IN/BIG.DAT && sync
  read -r elapsed rss < <(timed_run)
  program_b+=("$elapsed") memory_big+=("$rss")
  cmp -s "$work/big" OUT/BIG.DAT || {
    echo "the copy is not whole" >&2
    exit 1
  }
  deliver_files 0 && cp "$work/big" SRC && rm -f DST && sync
  anchor_b+=("$(timed sh -c \
    'cp --preserve=timestamps SRC DST && sync DST && rm SRC')")
  rm DST
done
median_program_b=$(printf '%s\n' "${program_b[@]}" | median)
median_anchor_b=$(printf '%s\n' "${anchor_b[@]}" | median)
rm -f "$work/big"

memory_small=()
for ((run = 0; run < runs; run++)); do
  deliver_files 0 && head -c 1024 /dev/urandom >IN/SMALL.DAT
  memory_small+=("$(timed_run | cut -d' ' -f2)")
done
median_memory_big=$(printf '%s\n' "${memory_big[@]}" | median)
median_memory_small=$(printf '%s\n' "${memory_small[@]}" | median)

ratio_a=$(ratio "$rename_program" "$rename_anchor")
ratio_b=$(ratio "$median_program_b" "$median_anchor_b")
memory_c=$((median_memory_big - median_memory_small))
printf '(a) rename: %s ms vs mv %s ms: %sx (goal 1.25x) %s\n' \
  $((rename_program / 1000000)) $((rename_anchor / 1000000)) \
  "$ratio_a" "$(verdict "$ratio_a" 1.25)"
printf '(b) copy:   %s ms vs cp+sync+rm %s ms: %sx (goal 1.0x) %s\n' \
  $((median_program_b / 1000000)) $((median_anchor_b / 1000000)) \
  "$ratio_b" "$(verdict "$ratio_b" 1.0)"
printf '(c) memory: %s KiB vs %s KiB: %+d KiB (goal 1024 KiB) %s\n' \
  "$median_memory_big" "$median_memory_small" "$memory_c" \
  "$(verdict "$memory_c" 1024)"

#!/bin/bash
# How the cost of a run grows with its work: the rename path with 250, 500,
# 1000 and 2000 new files of 1 KiB, and the audit of 1500 names in 10
# PATHLST directories of 250, 500, 1000 and 2000 entries each. For each
# size: the median time of RUNS runs (default 5), the time per file or
# entry, and the system calls per file or entry counted by strace -c -f
# (when strace is there). A straight line shows as a flat time and a flat
# count per file: no table or index rebuilt per file.
# Usage: bench/growth.sh [path/to/kestrove]   (default build/kestrove)
set -euo pipefail

binary=$(realpath "${1:-build/kestrove}")
runs=${RUNS:-5}
[[ -x $binary ]] || { echo "no program at $binary" >&2; exit 1; }
. "$(dirname "$0")/common.sh"

work=$(mktemp -d "${TMPDIR:-/tmp}/kg-XXXXXX")
trap 'rm -rf "$work"' EXIT
sizes=(250 500 1000 2000)

# The system calls of one run, or "-" without strace.
calls_of_run() {
  command -v strace >/dev/null || { echo -; return; }
  strace -c -f -o "$work/strace.out" "$binary" >/dev/null 2>&1 </dev/null ||
    true
  # strace -c gives the count in its fourth column.
  awk '$NF == "total" { print $4 }' "$work/strace.out"
}

per_unit() {  # value, units, scale
  [[ $1 == - ]] && { echo -; return; }
  awk -v a="$1" -v n="$2" -v s="$3" 'BEGIN { printf "%.2f", a / n / s }'
}

echo "load before: $(uptime)"
printf '%-8s %6s %10s %12s %10s %12s\n' path size "median ms" "us per unit" \
  calls "per unit"

mkdir "$work/rename" && cd "$work/rename"
configure "${work^^}/RENAME/IN/" "${work^^}/RENAME/OUT/"
for size in "${sizes[@]}"; do
  times=()
  for ((run = 0; run < runs; run++)); do
    deliver_files "$size"
    times+=("$(timed "$binary")")
  done
  deliver_files "$size"
  calls=$(calls_of_run)
  elapsed=$(printf '%s\n' "${times[@]}" | median)
  printf '%-8s %6s %10s %12s %10s %12s\n' rename "$size" \
    "$((elapsed / 1000000))" "$(per_unit "$elapsed" "$size" 1000)" \
    "$calls" "$(per_unit "$calls" "$size" 1)"
done

mkdir "$work/audit" && cd "$work/audit"
for size in "${sizes[@]}"; do
  build_audit_case 10 "$size" 1500
  timed "$binary" >/dev/null  # warms the cache
  times=()
  for ((run = 0; run < runs; run++)); do times+=("$(timed "$binary")"); done
  calls=$(calls_of_run)
  elapsed=$(printf '%s\n' "${times[@]}" | median)
  entries=$((size * 10))
  printf '%-8s %6s %10s %12s %10s %12s\n' audit "$entries" \
    "$((elapsed / 1000000))" "$(per_unit "$elapsed" "$entries" 1000)" \
    "$calls" "$(per_unit "$calls" "$entries" 1)"
done
echo "load after:  $(uptime)"

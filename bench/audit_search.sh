#!/usr/bin/env bash
# Times the audit's worst case at full capacity: 1500 audited names, none
# received, searched in 50 PATHLST directories of 2000 files each, none of
# which matches. Compares the whole run with one listing of the 50
# directories by find, and the run's peak memory with a trivial C++
# program's.
#
# Usage: bench/audit_search.sh [path/to/kestrove]   (or KESTROVE=...)
# Default binary: build/kestrove. RUNS=n sets the number of timed rounds.
set -euo pipefail

binary="${1:-${KESTROVE:-build/kestrove}}"
binary="$(realpath "$binary")"
runs="${RUNS:-11}"
[[ -x "$binary" ]] || { echo "no program at $binary" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"

directories=()
build_case() {
  mkdir IN OUT
  # The program reads DOS text: every line ends in CR LF.
  {
    printf '%s\r\n' "FILES IN/" "TOSS OUT/" "UPLIST LIST.TXT" "AUDIT *.ZIP"
    for d in $(seq -w 1 50); do printf 'PATHLST P%s/\r\n' "$d"; done
  } >Kestrove.Cfg
  for n in $(seq 1 1500); do printf 'N%04d.ZIP\r\n' "$n"; done >LIST.TXT
  # Created now, the list is dated today and so current.
  touch LIST.TXT
  for d in $(seq -w 1 50); do
    mkdir "P$d"
    directories+=("P$d")
    (cd "P$d" && seq -f 'F%05g.DAT' 1 2000 | xargs touch)
  done
}

now_ns() { date +%s%N; }

# Runs the program once; its console output is not part of the measure.
run_program() {
  local status=0
  "$binary" >/dev/null 2>&1 </dev/null || status=$?
  if [[ $status -ne 0 ]]; then
    echo "the run ended with status $status" >&2
    exit 1
  fi
}

list_directories() {
  find "${directories[@]}" -maxdepth 1 -type f >/dev/null
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

build_case
run_program  # warms the cache and checks the case
missing_lines="$(wc -l <Kestrove.Mis)"
if [[ "$missing_lines" -ne 1500 ]]; then
  echo "expected 1500 missing names, the report holds $missing_lines" >&2
  exit 1
fi

program_times=()
listing_times=()
for _ in $(seq 1 "$runs"); do
  start=$(now_ns); run_program; end=$(now_ns)
  program_times+=($(((end - start) / 1000)))
  start=$(now_ns); list_directories; end=$(now_ns)
  listing_times+=($(((end - start) / 1000)))
done
program_us=$(printf '%s\n' "${program_times[@]}" | median)
listing_us=$(printf '%s\n' "${listing_times[@]}" | median)

peak_kib() {
  if [[ -x /usr/bin/time ]]; then
    /usr/bin/time -f %M "$@" 2>&1 >/dev/null </dev/null | tail -n 1
  else
    echo "install the time package to measure peak memory" >&2
    echo 0
  fi
}
printf '#include <iostream>\nint main() { std::cout << "hello\\n"; }\n' \
  >trivial.cc
g++ -O2 -o trivial trivial.cc
program_kib=$(peak_kib "$binary")
trivial_kib=$(peak_kib ./trivial)

echo "rounds:              $runs (median, alternating)"
echo "full run:            ${program_us} us"
echo "find of 50 dirs:     ${listing_us} us"
awk -v a="$program_us" -v b="$listing_us" \
  'BEGIN {printf "time ratio:          %.2f (goal: at most 3)\n", a / b}'
echo "peak memory, run:    ${program_kib} KiB"
echo "peak memory, trivial:${trivial_kib} KiB"
awk -v a="$program_kib" -v b="$trivial_kib" \
  'BEGIN {if (b > 0) printf "memory ratio:        %.2f (goal: at most 4)\n", a / b}'

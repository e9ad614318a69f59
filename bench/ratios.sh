#!/bin/bash
# The seven figures of a run against the tools that do the same work, side by
# side in one run, each a ratio of medians over alternating runs:
#   rename path, 2000 new files of 1 KiB:    full run vs mv IN/* OUT/
#   copy path, one file of SIZE_MIB MiB:     full run vs cp + sync + rm
#   copy path, 2000 files of 1 KiB and 200 of 1 MiB: full run vs the same
#     durable work batched by coreutils (cp, sync of the copies and their
#     directory, rm, sync of the inbound directory)
#   audit at capacity, 1500 names searched in 50 PATHLST directories of 2000
#     files:                                 full run vs find over them
#   nothing to collect, a list of 1500 names: full run vs a trivial C++
#     program that prints one line, in time and in peak memory
# Usage: bench/ratios.sh [path/to/kestrove]   (default build/kestrove)
# RUNS sets the runs of each side (default 11), SIZE_MIB the copied file's
# size (default 512). Timed figures move with the machine's load: `uptime`
# is printed with them.
set -euo pipefail

binary=$(realpath "${1:-build/kestrove}")
runs=${RUNS:-11}
size_mib=${SIZE_MIB:-512}
[[ -x $binary ]] || { echo "no program at $binary" >&2; exit 1; }
. "$(dirname "$0")/common.sh"
require_time

# On the disk rather than on tmpfs: the copy's flush must reach a device.
# The prefix stays short, as a configured directory holds 40 characters.
work=$(mktemp -d "${TMPDIR:-/tmp}/kb-XXXXXX")
trap 'rm -rf "$work"' EXIT

median_of() { printf '%s\n' "$@" | median; }

echo "load before: $(uptime)"

# Rename path.
mkdir "$work/a" && cd "$work/a"
configure "${work^^}/A/IN/" "${work^^}/A/OUT/"
time_rename_path "$binary" "$runs"

# Copy path: the prefixes begin with different characters.
mkdir "$work/b" && cd "$work/b"
configure 'IN\' 'OUT\'
head -c $((size_mib << 20)) /dev/urandom >"$work/big"
program=() anchor=()
for ((run = 0; run < runs; run++)); do
  deliver_files 0 && cp "$work/big" IN/BIG.DAT && sync
  program+=("$(timed "$binary")")
  cmp -s "$work/big" OUT/BIG.DAT || {
    echo "the copy is not whole" >&2
    exit 1
  }
  rm -f DST && cp "$work/big" SRC && sync
  anchor+=("$(timed sh -c \
    'cp --preserve=timestamps SRC DST && sync DST && rm SRC')")
  rm DST
done
copy_program=$(median_of "${program[@]}")
copy_anchor=$(median_of "${anchor[@]}")
rm -f "$work/big"

# Many files on the copy path, against the same durable work done in batches
# by coreutils, each side starting from files on disk.
time_many_copies() {  # count bytes
  program=() anchor=()
  for ((run = 0; run < runs; run++)); do
    deliver_files "$1" "$2"
    program+=("$(timed "$binary")")
    [[ -z $(ls IN) && $(ls OUT | wc -l) -eq $1 ]] || {
      echo "the run did not copy every file" >&2
      exit 1
    }
    deliver_files "$1" "$2"
    anchor+=("$(timed sh -c 'cp --preserve=timestamps IN/* OUT/ &&
      sync OUT/* OUT && rm IN/* && sync IN')")
  done
  many_program=$(median_of "${program[@]}")
  many_anchor=$(median_of "${anchor[@]}")
}
time_many_copies 2000 1024
small_copies_program=$many_program small_copies_anchor=$many_anchor
time_many_copies 200 $((1 << 20))
mib_copies_program=$many_program mib_copies_anchor=$many_anchor

# Audit at capacity.
mkdir "$work/c" && cd "$work/c"
build_audit_case 50 2000 1500
directories=(P[0-9]*)
timed "$binary" >/dev/null  # warms the cache and checks the case
[[ $(wc -l <Kestrove.Mis) -eq 1500 ]] || {
  echo "the audit did not find the 1500 names missing" >&2
  exit 1
}
program=() anchor=()
for ((run = 0; run < runs; run++)); do
  program+=("$(timed "$binary")")
  anchor+=("$(timed find "${directories[@]}" -maxdepth 1 -type f)")
done
audit_program=$(median_of "${program[@]}")
audit_anchor=$(median_of "${anchor[@]}")

# Nothing to collect, a full list, against a trivial program.
mkdir "$work/d" && cd "$work/d"
build_audit_case 0 0 1500
printf '#include <iostream>\nint main() { std::cout << "hello\\n"; }\n' \
  >"$work/trivial.cc"
g++ -O2 -o "$work/trivial" "$work/trivial.cc"
program=() anchor=() program_kib=() trivial_kib=()
for ((run = 0; run < runs; run++)); do
  program+=("$(timed "$binary")")
  anchor+=("$(timed "$work/trivial")")
  program_kib+=("$(peak_kib "$binary")")
  trivial_kib+=("$(peak_kib "$work/trivial")")
done
idle_program=$(median_of "${program[@]}")
idle_anchor=$(median_of "${anchor[@]}")
idle_kib=$(median_of "${program_kib[@]}")
plain_kib=$(median_of "${trivial_kib[@]}")

echo "load after:  $(uptime)"
echo "medians of $runs runs each"
line() {  # title, program, anchor, anchor's name, unit divisor, unit, goal
  local r
  r=$(ratio "$2" "$3")
  printf '%-34s %8s vs %-17s %8s %s: %sx (goal %sx) %s\n' "$1" \
    "$(($2 / $5))" "$4" "$(($3 / $5))" "$6" "$r" "$7" "$(verdict "$r" "$7")"
}
line "rename path, 2000 files" "$rename_program" "$rename_anchor" \
  "mv" 1000000 ms 1.35
line "copy path, $size_mib MiB" "$copy_program" "$copy_anchor" \
  "cp+sync+rm" 1000000 ms 0.9
line "copy path, 2000 files of 1 KiB" "$small_copies_program" \
  "$small_copies_anchor" "batched coreutils" 1000000 ms 1.5
line "copy path, 200 files of 1 MiB" "$mib_copies_program" \
  "$mib_copies_anchor" "batched coreutils" 1000000 ms 1.5
line "audit, 1500 names x 50 dirs" "$audit_program" "$audit_anchor" \
  "find" 1000000 ms 1.25
line "nothing to collect, 1500 names" "$idle_program" "$idle_anchor" \
  "trivial program" 1000 us 1.5
line "peak memory of that run" "$idle_kib" "$plain_kib" \
  "trivial program" 1 KiB 1.5

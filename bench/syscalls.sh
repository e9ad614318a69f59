#!/bin/bash
# Counts the system calls of a run with strace -c -f, which, unlike a time,
# does not move with the load of the machine, and checks them against the
# budget of each path:
#   rename path, new files of 1 KiB:           at most 7 calls per file: the
#     rename, the identity that checks it, the log line, and the open,
#     lease and close that tell whether another process still writes it;
#     the mark in the record of moves is a store into memory
#   copy path, TOSS on another file system:    at most 23 calls per file,
#     the kernel copy calls (copy_file_range, sendfile, splice) aside; of
#     them, the source is set aside and looked at before it is unlinked
#     (2), the copy is held against other runs' sweeps (2), its name is
#     looked for before it is made (1), what got the name is checked to be
#     the copy (2), and its writing out is begun before its batch is
#     flushed (1); the destination directory is synced once a batch, and a
#     break is held back by a flag, which costs no call
#   audit, names searched in PATHLST directories: at most 1 call per entry
#     of a PATHLST directory, besides opening, reading and closing each
#     directory once; the calls per directory and per audited name are
#     printed beside it
# A run's calls per file are the difference between a run of 2000 files and
# one of 1000, divided by 1000: what each further file costs, the calls of
# start-up and of the reports, which no file adds to, left out. The run's
# whole count divided by 2000 is printed beside it.
# Exits 1 when a path is over its budget.
# Usage: bench/syscalls.sh [path/to/kestrove]   (default build/kestrove)
set -euo pipefail

binary=$(realpath "${1:-build/kestrove}")
bench=$(realpath "$(dirname "$0")")
[[ -x $binary ]] || { echo "no program at $binary" >&2; exit 1; }
command -v strace >/dev/null || {
  echo "needs strace: apt-get install strace" >&2
  exit 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/ks-XXXXXX")
# The copy path's TOSS lies on a tmpfs, a file system apart from the disk.
other=$(mktemp -d /dev/shm/ks-XXXXXX)
trap 'rm -rf "$work" "$other"' EXIT
if [[ $(stat -c %d "$work") == $(stat -c %d "$other") ]]; then
  echo "$work and /dev/shm lie on one file system" >&2
  exit 1
fi

# The calls of one run of the program in the current directory, one line
# per system call: "name count". strace -c gives the count in its fourth
# column. The program's status is not the measure.
count_calls() {
  strace -c -f -o "$work/strace.out" "$binary" >/dev/null 2>&1 </dev/null ||
    true
  awk 'NR > 2 && $1 !~ /^-/ && $NF != "total" { print $NF, $4 }' \
    "$work/strace.out"
}

# The sum of the counts of `calls` (lines "name count") leaving out the
# names in the extended regular expression $2 ("" leaves out none).
sum_calls() {
  awk -v skip="$2" '{ if (skip == "" || $1 !~ ("^(" skip ")$")) s += $2 }
                    END { print s + 0 }' <<<"$1"
}

per() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# Over budget by more than the few calls that serve many files at once
# (a block of directory entries, of log or console lines, of memory), which
# add some hundredths per file.
over() { awk -v v="$1" -v g="$2" 'BEGIN { exit !(v > g + 0.05) }'; }

# The calls that each further file adds, by name, from the counts of a
# small and a big run: "name count-per-file", the largest first.
breakdown() {
  join -a 2 -e 0 -o 0,1.2,2.2 <(sort <<<"$1") <(sort <<<"$2") |
    awk -v n="$3" '{ d = ($3 - $2) / n; if ($3 != $2)
                       printf "  %-18s %7.3f\n", $1, d }' |
    sort -k2,2nr
}

status=0
# Prints the figures of one path and notes whether it is over budget.
# Arguments: title, calls of the small run, calls of the big run, the units
# the two runs differ by, the units of the big run, calls left out (ERE),
# budget.
report() {
  local title=$1 small=$2 big=$3 step=$4 units=$5 skip=$6 budget=$7
  local slope total verdict="(budget $budget) ok"
  slope=$(per $(($(sum_calls "$big" "$skip") - $(sum_calls "$small" "$skip"))) \
    "$step")
  total=$(per "$(sum_calls "$big" "$skip")" "$units")
  if [[ $budget == - ]]; then
    verdict="(no budget)"
  elif over "$slope" "$budget"; then
    verdict="(budget $budget) OVER" status=1
  fi
  printf '%s: %s calls %s; whole run / %s: %s\n' \
    "$title" "$slope" "$verdict" "$units" "$total"
  breakdown "$small" "$big" "$step"
}

. "$bench/common.sh"

# New files of 1 KiB in IN, and an empty OUT here and on the other file
# system.
deliver_here_and_there() {  # count
  deliver_files "$1" >/dev/null
  rm -rf "$other/OUT" && mkdir "$other/OUT"
}

delivered_all() {  # count, destination
  [[ -z $(ls IN) && $(ls "$2" | wc -l) -eq $1 ]] || {
    echo "the run did not deliver every file" >&2
    exit 1
  }
}

mkdir "$work/rename" && cd "$work/rename"
configure "${work^^}/RENAME/IN/" "${work^^}/RENAME/OUT/"
deliver_here_and_there 1000 && rename_small=$(count_calls)
delivered_all 1000 OUT
deliver_here_and_there 2000 && rename_big=$(count_calls)
delivered_all 2000 OUT
report "rename path, per file" "$rename_small" "$rename_big" 1000 2000 "" 7

mkdir "$work/copy" && cd "$work/copy"
configure 'IN\' "${other^^}/OUT/"
kernel_copy='copy_file_range|sendfile|splice'
deliver_here_and_there 1000 && copy_small=$(count_calls)
delivered_all 1000 "$other/OUT"
deliver_here_and_there 2000 && copy_big=$(count_calls)
delivered_all 2000 "$other/OUT"
report "copy path, per file (kernel copy aside)" "$copy_small" "$copy_big" \
  1000 2000 "$kernel_copy" 23

# The audit: 100 names, none received, searched in 10 PATHLST directories
# whose entries match none. Reading a directory is getdents64; the budget
# is on what else each entry costs.
mkdir "$work/audit" && cd "$work/audit"
build_audit_case 10 1000 100 && audit_small=$(count_calls)
[[ $(wc -l <Kestrove.Mis) -eq 100 ]] || {
  echo "the audit did not find every name missing" >&2
  exit 1
}
build_audit_case 10 2000 100 && audit_big=$(count_calls)
report "audit, per PATHLST entry (reading aside)" "$audit_small" \
  "$audit_big" 10000 20000 getdents64 1
# What each further directory and each further audited name costs.
build_audit_case 20 1000 100 && audit_directories=$(count_calls)
report "audit, per PATHLST directory" "$audit_small" "$audit_directories" \
  10 20 "" -
build_audit_case 10 1000 200 && audit_names=$(count_calls)
report "audit, per audited name" "$audit_small" "$audit_names" 100 200 "" -
exit "$status"

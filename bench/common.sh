# Helpers shared by the timing scripts of bench/, sourced by them.

now_ns() { date +%s%N; }

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

verdict() { awk -v v="$1" -v g="$2" 'BEGIN { print (v <= g ? "ok" : "OVER") }'; }

# Runs a command detached from any terminal, as a batch job runs the
# program (its console lines then go to standard error), and prints the
# elapsed nanoseconds. The anchors run the same way, so that both sides pay
# for the same process start-up.
timed() {
  local start end
  start=$(now_ns)
  setsid -w "$@" >/dev/null 2>&1 </dev/null || true
  end=$(now_ns)
  echo "$((end - start))"
}

# The peak resident set of a command, in KiB.
peak_kib() {
  setsid -w /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1 \
    </dev/null || true
  tail -n 1 "$work/rss"
}

require_time() {
  [[ -x /usr/bin/time ]] || {
    echo "needs /usr/bin/time: apt-get install time" >&2
    exit 1
  }
}

# A configuration of FILES and TOSS prefixes and further lines, DOS text.
configure() {
  printf '%s\r\n' "FILES $1" "TOSS $2" "${@:3}" >Kestrove.Cfg
}

# `count` new files of `bytes` bytes (default 1 KiB) in IN, an empty OUT, no
# ledger and no log, all of it on disk.
deliver_files() {  # count [bytes]
  local i
  rm -f Kestrove.Hav Kestrove.Log Kestrove.Mis Kestrove.Cri
  rm -rf IN OUT
  mkdir IN OUT
  head -c "${2:-1024}" /dev/urandom >"$work/one-file"
  for ((i = 0; i < $1; i++)); do cp "$work/one-file" "IN/F$i.DAT"; done
  sync
}


# The rename path in the current directory, configured for it: `runs`
# alternating runs of `binary` and of `mv IN/* OUT/` over 2000 new files of
# 1 KiB. Sets rename_program and rename_anchor to the medians, in ns.
time_rename_path() {  # binary runs
  local program=() anchor=() run
  for ((run = 0; run < $2; run++)); do
    deliver_files 2000
    program+=("$(timed "$1")")
    [[ -z $(ls IN) && $(ls OUT | wc -l) -eq 2000 ]] || {
      echo "the run did not move every file" >&2
      exit 1
    }
    deliver_files 2000
    anchor+=("$(timed mv IN/* OUT/)")
  done
  rename_program=$(printf '%s\n' "${program[@]}" | median)
  rename_anchor=$(printf '%s\n' "${anchor[@]}" | median)
}

# `directories` PATHLST directories P01.. of `entries` files each, none of
# which an audited name matches, and a current list of `names` audited names.
build_audit_case() {  # directories entries names
  local d
  rm -rf P[0-9]* IN OUT Kestrove.Hav Kestrove.Log Kestrove.Mis Kestrove.Cri
  mkdir IN OUT
  local paths=()
  for d in $(seq -w 1 "$1"); do
    mkdir "P$d"
    (cd "P$d" && seq -f 'F%05g.DAT' 1 "$2" | xargs touch)
    paths+=("PATHLST P$d/")
  done
  configure IN/ OUT/ "UPLIST LIST.TXT" "AUDIT *.ZIP" "${paths[@]}"
  for n in $(seq 1 "$3"); do printf 'N%04d.ZIP\r\n' "$n"; done >LIST.TXT
}

#!/usr/bin/env bash
# Times the converter on a large logbook against copying its output with cat,
# and measures its peak memory on that logbook and on a one-dive logbook.
# Usage: bench/run.sh [--build-dir DIR] [--data-dir DIR] [--runs N] [--cpus LIST]
#                     [--no-build]
# See bench/README.md for what it prints.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$repo/build-bench"
data_dir="$repo/bench/data"
runs=10
build=yes
cpus=""

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$(realpath -m "$2")"; shift 2 ;;
    --data-dir) data_dir="$(realpath -m "$2")"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --no-build) build=no; shift ;;
    -h|--help) sed -n '2,6p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
  echo "run.sh: --runs takes a positive whole number" >&2
  exit 2
fi

# The large logbook: 500 dives of 32000 profile bytes, every 50th without profile.
big_dives=500
profile_length=32000

converter="$build_dir/kolvenbrisander"
generator="$build_dir/bench/kolven_make_logbook"

if [ "$build" = yes ]; then
  echo "== building Release in $build_dir" >&2
  cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" --target kolvenbrisander kolven_make_logbook >/dev/null
fi
for tool in "$converter" "$generator"; do
  if [ ! -x "$tool" ]; then
    echo "run.sh: $tool is missing; build it or drop --no-build" >&2
    exit 1
  fi
done
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)"

mkdir -p "$data_dir"
cd "$data_dir"

# A logbook is made again only when the generator is newer than it.
make_logbook() {  # name, generator arguments...
  local name="$1"
  shift
  if [ ! -s "$name.log" ] || [ "$generator" -nt "$name.log" ]; then
    echo "== generating $data_dir/$name.log" >&2
    "$generator" "$name.log.part" "$@"
    mv "$name.log.part" "$name.log"
  fi
  printf '%s\n' "$name" >"$name.name"
}
make_logbook big --dives "$big_dives" --profile-length "$profile_length" --no-profile-every 50
make_logbook one --dives 1 --profile-length "$profile_length" --no-profile-every 0

convert() {  # name: converts name.log into name.udc, the name fed on standard input
  "$converter" -e <"$1.name" >/dev/null
}
for name in big one; do
  if ! convert "$name"; then
    echo "run.sh: the converter failed on $data_dir/$name.log" >&2
    exit 1
  fi
done

# The floor: a file of the document's size copied in the same directory.
cp big.udc floor-source.udc
rm -f floor-copy.udc
input_bytes=$(stat -c %s big.log)
output_bytes=$(stat -c %s big.udc)

# --cpus pins every timed command to those processors, for instance "0,1"
# for a figure of a two-core machine.
pin=""
if [ -n "$cpus" ]; then
  pin="taskset -c $cpus "
fi
convert_command="$pin\"$converter\" -e <big.name >/dev/null"
cat_command="${pin}cat floor-source.udc >floor-copy.udc"
cat_sync_command="${pin}cat floor-source.udc >floor-copy.udc && ${pin}sync floor-copy.udc"
commands=("$convert_command" "$cat_command" "$cat_sync_command")
# Every timed run writes a new file: dropping the one of the run before, which
# costs the same for the converter and for cat, is not timed.
prepare_command="rm -f big.udc floor-copy.udc"
names=(converter cat cat+sync)
# Where eatmydata is installed, the converter is also timed with its fsync
# made a no-op, which shows the conversion apart from the wait for the disk.
if command -v eatmydata >/dev/null; then
  commands+=("${pin}eatmydata \"$converter\" -e <big.name >/dev/null")
  names+=(converter-without-fsync)
fi

# Prints "median min max" in seconds for each command, one line each.
time_with_hyperfine() {
  local arguments=() i
  for i in "${!commands[@]}"; do
    arguments+=(-n "${names[$i]}" "${commands[$i]}")
  done
  # Its notes on outliers go to a log; a failed command stops the benchmark.
  if ! hyperfine --style none --warmup 1 --runs "$runs" --prepare "$prepare_command" \
    --export-csv hyperfine.csv "${arguments[@]}" >hyperfine.log 2>&1; then
    cat hyperfine.log >&2
    exit 1
  fi
  # Columns: command, mean, stddev, median, user, system, min, max.
  tail -n +2 hyperfine.csv | awk -F, '{ print $(NF-4), $(NF-1), $NF }'
}

time_with_loop() {
  local command start end
  for command in "${commands[@]}"; do
    bash -c "$prepare_command && $command"  # warm-up
    for ((run = 0; run < runs; ++run)); do
      bash -c "$prepare_command"
      start=$(date +%s.%N)
      bash -c "$command"
      end=$(date +%s.%N)
      awk -v start="$start" -v end="$end" 'BEGIN { print end - start }'
    done | sort -g | awk '{ t[NR] = $1 }
      END { m = NR % 2 ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; print m, t[1], t[NR] }'
  done
}

if command -v hyperfine >/dev/null; then
  timer="hyperfine, $runs runs after 1 warm-up"
  mapfile -t timings < <(time_with_hyperfine)
else
  timer="date loop, $runs runs after 1 warm-up (install hyperfine for steadier figures)"
  mapfile -t timings < <(time_with_loop)
fi
if [ ${#timings[@]} -lt 3 ]; then
  echo "run.sh: the timing failed" >&2
  exit 1
fi
read -r convert_s convert_min convert_max <<<"${timings[0]}"
read -r cat_s cat_min cat_max <<<"${timings[1]}"
read -r cat_sync_s cat_sync_min cat_sync_max <<<"${timings[2]}"
nosync_s="" nosync_min="" nosync_max=""
if [ ${#timings[@]} -gt 3 ]; then
  read -r nosync_s nosync_min nosync_max <<<"${timings[3]}"
fi

# Peak resident memory in KiB: the largest of three runs.
peak_rss() {  # name
  local worst=0 rss
  for _ in 1 2 3; do
    rss=$(/usr/bin/time -f %M "$converter" -e <"$1.name" 2>&1 >/dev/null | tail -n 1)
    [ "$rss" -gt "$worst" ] && worst=$rss
  done
  echo "$worst"
}
if [ -x /usr/bin/time ]; then
  rss_big=$(peak_rss big)
  rss_one=$(peak_rss one)
else
  rss_big=""
  rss_one=""
fi

rm -f floor-source.udc floor-copy.udc hyperfine.log hyperfine.csv

awk -v in_bytes="$input_bytes" -v out_bytes="$output_bytes" \
    -v conv="$convert_s" -v conv_min="$convert_min" -v conv_max="$convert_max" \
    -v cat="$cat_s" -v cat_min="$cat_min" -v cat_max="$cat_max" \
    -v sync="$cat_sync_s" -v sync_min="$cat_sync_min" -v sync_max="$cat_sync_max" \
    -v nosync="$nosync_s" -v nosync_min="$nosync_min" -v nosync_max="$nosync_max" \
    -v rss_big="$rss_big" -v rss_one="$rss_one" -v cpus="$cpus" \
    -v cores="$(nproc)" -v build="${build_type:-unknown}" -v timer="$timer" \
    -v dives="$big_dives" -v profile="$profile_length" -v data="$data_dir" '
  function verdict(ok) { return ok ? "met" : "NOT met" }
  BEGIN {
    mb = 1000000
    printf "kolvenbrisander benchmark: %d cores%s, %s build, %s\n", cores, \
      cpus == "" ? "" : " (timed commands pinned to CPUs " cpus ")", build, timer
    printf "logbook %s/big.log: %d dives x %d profile bytes (every 50th without profile)\n", data, dives, profile
    printf "  in  %8.1f MB   out %8.1f MB   (MB = 10^6 bytes)\n", in_bytes / mb, out_bytes / mb
    printf "\nwall time, median (min to max):\n"
    printf "  converter                 %7.3f s  (%.3f to %.3f)   in %6.1f MB/s   out %7.1f MB/s\n", \
      conv, conv_min, conv_max, in_bytes / mb / conv, out_bytes / mb / conv
    printf "  cat copy of its output    %7.3f s  (%.3f to %.3f)                  out %7.1f MB/s\n", \
      cat, cat_min, cat_max, out_bytes / mb / cat
    printf "  cat copy + sync to disk   %7.3f s  (%.3f to %.3f)                  out %7.1f MB/s\n", \
      sync, sync_min, sync_max, out_bytes / mb / sync
    if (nosync != "") {
      printf "  converter, fsync a no-op  %7.3f s  (%.3f to %.3f)   in %6.1f MB/s   out %7.1f MB/s\n", \
        nosync, nosync_min, nosync_max, in_bytes / mb / nosync, out_bytes / mb / nosync
    }
    printf "\nratio converter / cat                  %5.2f   target <= 2.0, aim 1.5: %s\n", \
      conv / cat, verdict(conv / cat <= 2.0)
    printf "ratio converter / (cat + sync)         %5.2f   the converter fsyncs its document before\n", conv / sync
    printf "                                               renaming it into place; cat does not\n"
    if (nosync != "") {
      printf "ratio converter, fsync a no-op / cat   %5.2f   the conversion without the wait for the disk\n", \
        nosync / cat
    }
    if (rss_big == "") {
      printf "\npeak RSS: /usr/bin/time is missing (Debian package time)\n"
      exit
    }
    printf "\npeak RSS converter, big logbook     %6d KiB  (%.2f MiB)\n", rss_big, rss_big / 1024
    printf "peak RSS converter, 1-dive logbook  %6d KiB  (%.2f MiB)\n", rss_one, rss_one / 1024
    printf "ratio big / 1-dive                     %5.3f   target <= 1.10: %s; under 8 MiB: %s\n", \
      rss_big / rss_one, verdict(rss_big <= 1.10 * rss_one), verdict(rss_big < 8192)
  }'

#!/usr/bin/env bash
# Times the converter against copying its output with cat, on tmpfs and on the
# disk, times a whole run on the small example logbook against cat of that
# logbook, and measures the converter's peak memory.
# Usage: bench/run.sh [--build-dir DIR] [--data-dir DIR] [--tmpfs-dir DIR] [--runs N]
#                     [--example-runs N] [--cpus LIST] [--no-build]
# See bench/README.md for what it prints.
set -euo pipefail

repo="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="$repo/build-bench"
data_dir="$repo/bench/data"
tmpfs_dir="/dev/shm/kolven-bench-$(id -u)"
runs=10
example_runs=200
build=yes
cpus=""

while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build_dir="$(realpath -m "$2")"; shift 2 ;;
    --data-dir) data_dir="$(realpath -m "$2")"; shift 2 ;;
    --tmpfs-dir) tmpfs_dir="$(realpath -m "$2")"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --example-runs) example_runs="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --no-build) build=no; shift ;;
    -h|--help) sed -n '2,7p' "$0"; exit 0 ;;
    *) echo "run.sh: unknown argument: $1" >&2; exit 2 ;;
  esac
done
for count in "$runs" "$example_runs"; do
  if ! [[ "$count" =~ ^[1-9][0-9]*$ ]]; then
    echo "run.sh: --runs and --example-runs take a positive whole number" >&2
    exit 2
  fi
done

# The large logbook: 500 dives of 32000 profile bytes, every 50th without profile.
big_dives=500
profile_length=32000

converter="$build_dir/kolvenbrisander"
uddf_converter="$build_dir/kolvenbrisander-uddf"
generator="$build_dir/bench/kolven_make_logbook"
timer="$build_dir/bench/kolven_time_pairs"
write_floor="$build_dir/bench/kolven_write_floor"
example="$repo/examples/dives.log"

if [ "$build" = yes ]; then
  echo "== building Release in $build_dir" >&2
  cmake -S "$repo" -B "$build_dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build_dir" -j"$(nproc)" \
    --target kolvenbrisander kolvenbrisander-uddf kolven_make_logbook kolven_time_pairs kolven_write_floor >/dev/null
fi
for tool in "$converter" "$uddf_converter" "$generator" "$timer" "$write_floor"; do
  if [ ! -x "$tool" ]; then
    echo "run.sh: $tool is missing; build it or drop --no-build" >&2
    exit 1
  fi
done
build_type="$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build_dir/CMakeCache.txt" 2>/dev/null || true)"

if [ "$(stat -f -c %T "$(dirname "$tmpfs_dir")" 2>/dev/null)" != tmpfs ]; then
  echo "run.sh: $(dirname "$tmpfs_dir") is not a tmpfs; give one with --tmpfs-dir" >&2
  exit 1
fi
mkdir -p "$data_dir" "$tmpfs_dir"
# The tmpfs copies take about 500 MB of memory: they go when the script ends.
trap 'rm -rf "$tmpfs_dir"' EXIT

# A logbook is made again only when the generator is newer than it.
make_logbook() {  # name, generator arguments...
  local name="$1"
  shift
  if [ ! -s "$data_dir/$name.log" ] || [ "$generator" -nt "$data_dir/$name.log" ]; then
    echo "== generating $data_dir/$name.log" >&2
    "$generator" "$data_dir/$name.log.part" "$@"
    mv "$data_dir/$name.log.part" "$data_dir/$name.log"
  fi
}
make_logbook big --dives "$big_dives" --profile-length "$profile_length" --no-profile-every 50
make_logbook one --dives 1 --profile-length "$profile_length" --no-profile-every 0
cp "$data_dir/big.log" "$tmpfs_dir/big.log"
cp "$example" "$tmpfs_dir/dives.log"
for dir in "$data_dir" "$tmpfs_dir"; do
  for name in big one dives; do
    printf '%s\n' "$name" >"$dir/$name.name"
  done
done

# Converts name.log in the current directory, the name fed on standard input.
convert() {  # name
  "$converter" -e <"$1.name" >/dev/null
}
for place in "$data_dir:big" "$data_dir:one" "$tmpfs_dir:big" "$tmpfs_dir:dives"; do
  if ! (cd "${place%%:*}" && convert "${place#*:}"); then
    echo "run.sh: the converter failed on ${place%%:*}/${place#*:}.log" >&2
    exit 1
  fi
done
if ! (cd "$tmpfs_dir" && "$uddf_converter" -e <big.name >/dev/null); then
  echo "run.sh: kolvenbrisander-uddf failed on $tmpfs_dir/big.log" >&2
  exit 1
fi
uddf_bytes=$(stat -c %s "$tmpfs_dir/big.uddf")
# The floor: a file of the document's size, copied in the same directory.
for dir in "$data_dir" "$tmpfs_dir"; do
  cp "$dir/big.udc" "$dir/floor-source.udc"
done
input_bytes=$(stat -c %s "$data_dir/big.log")
output_bytes=$(stat -c %s "$data_dir/big.udc")
example_bytes=$(stat -c %s "$example")

# --cpus pins the timer, and so every timed command, to those processors.
pin=()
if [ -n "$cpus" ]; then
  pin=(taskset -c "$cpus")
fi
# Runs the commands in turns; prints one line per round with the wall, user and
# system seconds of each command, so command k's wall time is column 3k - 2.
# Every run writes a new file: the documents and copies of the run before are
# deleted, untimed.
time_in_turns() {  # rounds, timer arguments after the rounds...
  local rounds="$1"
  shift
  if ! "${pin[@]}" "$timer" "$rounds" 1 "$@"; then
    echo "run.sh: the timing failed" >&2
    exit 1
  fi
}
# "median min max" of an awk expression over the lines of a timing, for
# instance '$1' for the first command's wall time or '$1 / $4' for the ratio
# of the first two commands' wall times, run by run.
stats() {  # file, expression
  awk "{ print $2 }" "$1" | sort -g | awk '{ v[NR] = $1 }
    END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; print m, v[1], v[NR] }'
}

big_removed=(--remove big.udc --remove floor-copy.udc)
convert_big=(converter big.name - "$converter" -e)
cat_big=(cat - floor-copy.udc cat floor-source.udc)
cat_sync_big=(cat+sync - - sh -c 'cat floor-source.udc >floor-copy.udc && sync floor-copy.udc')

echo "== timing on tmpfs" >&2
(cd "$tmpfs_dir" && time_in_turns "$runs" "${big_removed[@]}" --remove floor-write.udc \
  -- "${convert_big[@]}" -- "${cat_big[@]}" \
  -- write-floor - - "$write_floor" "$output_bytes" floor-write.udc) >"$tmpfs_dir/tmpfs.times"
echo "== timing on the disk" >&2
(cd "$data_dir" && time_in_turns "$runs" "${big_removed[@]}" \
  -- "${convert_big[@]}" -- "${cat_big[@]}" -- "${cat_sync_big[@]}") >"$tmpfs_dir/disk.times"
echo "== timing the UDDF program beside the UDCF program on tmpfs" >&2
(cd "$tmpfs_dir" && time_in_turns "$runs" --remove big.udc --remove big.uddf \
  -- "${convert_big[@]}" -- converter-uddf big.name - "$uddf_converter" -e) >"$tmpfs_dir/uddf.times"
echo "== timing the example" >&2
(cd "$tmpfs_dir" && time_in_turns "$example_runs" --remove dives.udc --remove dives-copy.log \
  -- converter dives.name - "$converter" -e -- cat - dives-copy.log cat dives.log) \
  >"$tmpfs_dir/example.times"

read -r tmpfs_conv tmpfs_conv_min tmpfs_conv_max < <(stats "$tmpfs_dir/tmpfs.times" '$1')
read -r tmpfs_user tmpfs_user_min tmpfs_user_max < <(stats "$tmpfs_dir/tmpfs.times" '$2')
read -r tmpfs_sys tmpfs_sys_min tmpfs_sys_max < <(stats "$tmpfs_dir/tmpfs.times" '$3')
read -r tmpfs_cat tmpfs_cat_min tmpfs_cat_max < <(stats "$tmpfs_dir/tmpfs.times" '$4')
read -r tmpfs_floor tmpfs_floor_min tmpfs_floor_max < <(stats "$tmpfs_dir/tmpfs.times" '$7')
read -r tmpfs_ratio tmpfs_ratio_min tmpfs_ratio_max < <(stats "$tmpfs_dir/tmpfs.times" '$1 / $4')
read -r floor_ratio floor_ratio_min floor_ratio_max < <(stats "$tmpfs_dir/tmpfs.times" '$7 / $4')
read -r over_floor over_floor_min over_floor_max < <(stats "$tmpfs_dir/tmpfs.times" '$1 / $7')
read -r disk_conv disk_conv_min disk_conv_max < <(stats "$tmpfs_dir/disk.times" '$1')
read -r disk_cat disk_cat_min disk_cat_max < <(stats "$tmpfs_dir/disk.times" '$4')
read -r disk_sync disk_sync_min disk_sync_max < <(stats "$tmpfs_dir/disk.times" '$7')
read -r disk_ratio disk_ratio_min disk_ratio_max < <(stats "$tmpfs_dir/disk.times" '$1 / $7')
read -r disk_cat_ratio disk_cat_ratio_min disk_cat_ratio_max < <(stats "$tmpfs_dir/disk.times" '$1 / $4')
read -r uddf_udcf uddf_udcf_min uddf_udcf_max < <(stats "$tmpfs_dir/uddf.times" '$1')
read -r uddf_conv uddf_conv_min uddf_conv_max < <(stats "$tmpfs_dir/uddf.times" '$4')
read -r uddf_ratio uddf_ratio_min uddf_ratio_max < <(stats "$tmpfs_dir/uddf.times" '$4 / $1')
read -r uddf_per_byte uddf_per_byte_min uddf_per_byte_max < <(stats "$tmpfs_dir/uddf.times" \
  "(\$4 / $uddf_bytes) / (\$1 / $output_bytes)")
read -r ex_conv ex_conv_min ex_conv_max < <(stats "$tmpfs_dir/example.times" '$1 * 1000')
read -r ex_cat ex_cat_min ex_cat_max < <(stats "$tmpfs_dir/example.times" '$4 * 1000')
read -r ex_ratio ex_ratio_min ex_ratio_max < <(stats "$tmpfs_dir/example.times" '$1 / $4')

# Peak resident memory in KiB: the largest of three runs.
peak_rss() {  # name [program]
  local worst=0 rss program="${2:-$converter}"
  for _ in 1 2 3; do
    rss=$(cd "$data_dir" && /usr/bin/time -f %M "$program" -e <"$1.name" 2>&1 >/dev/null | tail -n 1)
    [ "$rss" -gt "$worst" ] && worst=$rss
  done
  echo "$worst"
}
if [ -x /usr/bin/time ]; then
  rss_big=$(peak_rss big)
  rss_one=$(peak_rss one)
  rss_uddf_big=$(peak_rss big "$uddf_converter")
  rss_uddf_one=$(peak_rss one "$uddf_converter")
else
  rss_big=""
  rss_one=""
fi
rm -f "$data_dir/floor-source.udc" "$data_dir/floor-copy.udc" "$data_dir/big.uddf" "$data_dir/one.uddf"

figure() {  # label, median, min, max, unit
  printf '  %-32s %8.3f %s  (%.3f to %.3f)\n' "$1" "$2" "$5" "$3" "$4"
}
ratio() {  # label, median, min, max, target, verdict
  printf '%-38s %5.2f  (%.2f to %.2f)   %s\n' "$1" "$2" "$3" "$4" "$5"
}
verdict() {  # value, bound
  awk -v v="$1" -v b="$2" 'BEGIN { print (v <= b) ? "met" : "NOT met" }'
}

printf 'kolvenbrisander benchmark: %d cores%s, %s build, commands in turns, %d rounds (example %d) after 1 warm-up\n' \
  "$(nproc)" "${cpus:+ (timed commands pinned to CPUs $cpus)}" "${build_type:-unknown}" "$runs" "$example_runs"
printf 'logbook big.log: %d dives x %d profile bytes (every 50th without profile)\n' "$big_dives" "$profile_length"
awk -v i="$input_bytes" -v o="$output_bytes" \
  'BEGIN { printf "  in  %8.1f MB   out %8.1f MB   (MB = 10^6 bytes)\n", i / 1e6, o / 1e6 }'

printf '\non tmpfs (%s), wall time in s, median (min to max):\n' "$tmpfs_dir"
figure "converter" "$tmpfs_conv" "$tmpfs_conv_min" "$tmpfs_conv_max" s
figure "  of it user time" "$tmpfs_user" "$tmpfs_user_min" "$tmpfs_user_max" s
figure "  of it system time" "$tmpfs_sys" "$tmpfs_sys_min" "$tmpfs_sys_max" s
figure "cat copy of its output" "$tmpfs_cat" "$tmpfs_cat_min" "$tmpfs_cat_max" s
figure "write() of as many bytes" "$tmpfs_floor" "$tmpfs_floor_min" "$tmpfs_floor_max" s
ratio "ratio converter / cat, run by run" "$tmpfs_ratio" "$tmpfs_ratio_min" "$tmpfs_ratio_max" \
  "target <= 1.2, aim 1.0: $(verdict "$tmpfs_ratio" 1.2)"
ratio "ratio write() / cat" "$floor_ratio" "$floor_ratio_min" "$floor_ratio_max" \
  "the floor: the bytes written from memory"
ratio "ratio converter / write()" "$over_floor" "$over_floor_min" "$over_floor_max" \
  "what making the text adds"

printf '\non the disk (%s), wall time in s, median (min to max):\n' "$data_dir"
figure "converter" "$disk_conv" "$disk_conv_min" "$disk_conv_max" s
figure "cat copy of its output" "$disk_cat" "$disk_cat_min" "$disk_cat_max" s
figure "cat copy + sync to disk" "$disk_sync" "$disk_sync_min" "$disk_sync_max" s
ratio "ratio converter / (cat + sync)" "$disk_ratio" "$disk_ratio_min" "$disk_ratio_max" \
  "target <= 1.0: $(verdict "$disk_ratio" 1.0)"
ratio "ratio converter / cat" "$disk_cat_ratio" "$disk_cat_ratio_min" "$disk_cat_ratio_max" \
  "the converter's fsync waits for the disk; cat's copy does not"

printf '\nkolvenbrisander-uddf beside kolvenbrisander on tmpfs, big.log, wall time in s, median (min to max):\n'
awk -v c="$output_bytes" -v u="$uddf_bytes" \
  'BEGIN { printf "  documents: big.udc %.1f MB, big.uddf %.1f MB (%.2f times as large)\n", c / 1e6, u / 1e6, u / c }'
figure "kolvenbrisander (UDCF)" "$uddf_udcf" "$uddf_udcf_min" "$uddf_udcf_max" s
figure "kolvenbrisander-uddf (UDDF)" "$uddf_conv" "$uddf_conv_min" "$uddf_conv_max" s
ratio "ratio UDDF / UDCF time, run by run" "$uddf_ratio" "$uddf_ratio_min" "$uddf_ratio_max" \
  "for a document $(awk -v c="$output_bytes" -v u="$uddf_bytes" 'BEGIN { printf "%.2f", u / c }') times as large"
ratio "ratio of the time per document byte" "$uddf_per_byte" "$uddf_per_byte_min" "$uddf_per_byte_max" \
  "target <= 1.2: $(verdict "$uddf_per_byte" 1.2)"

printf '\nexample %s (%d bytes) on tmpfs, whole process, wall time in ms, median (min to max):\n' \
  "examples/dives.log" "$example_bytes"
figure "converter" "$ex_conv" "$ex_conv_min" "$ex_conv_max" ms
figure "cat of the logbook into a file" "$ex_cat" "$ex_cat_min" "$ex_cat_max" ms
ratio "ratio converter / cat, run by run" "$ex_ratio" "$ex_ratio_min" "$ex_ratio_max" \
  "target <= 1.3: $(verdict "$ex_ratio" 1.3)"

if [ -z "$rss_big" ]; then
  printf '\npeak RSS: /usr/bin/time is missing (Debian package time)\n'
  exit 0
fi
awk -v big="$rss_big" -v one="$rss_one" 'BEGIN {
  printf "\npeak RSS converter, big logbook     %6d KiB  (%.2f MiB)\n", big, big / 1024
  printf "peak RSS converter, 1-dive logbook  %6d KiB  (%.2f MiB)\n", one, one / 1024
  printf "ratio big / 1-dive                     %5.3f   target <= 1.10: %s; under 8 MiB: %s\n", \
    big / one, big <= 1.10 * one ? "met" : "NOT met", big < 8192 ? "met" : "NOT met"
}'
awk -v big="$rss_uddf_big" -v one="$rss_uddf_one" 'BEGIN {
  printf "peak RSS kolvenbrisander-uddf, big      %6d KiB  (%.2f MiB)\n", big, big / 1024
  printf "peak RSS kolvenbrisander-uddf, 1-dive   %6d KiB  (%.2f MiB)\n", one, one / 1024
  printf "ratio big / 1-dive                     %5.3f   target <= 1.10: %s\n", \
    big / one, big <= 1.10 * one ? "met" : "NOT met"
}'

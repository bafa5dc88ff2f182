#!/bin/sh
# The tools' benchmark: `ludo audit`, `ludo detect` and `ludo reduce` against qpdf's own full
# read of the same file (qpdf --check), on generated documents of 1,000, 6,000 and 20,000 pages
# (seven objects a page: content, link, action, note, destination and bookmark), each written
# plainly and with object streams. Prints every time and peak memory, each tool's ratio to
# qpdf on the same file, and the slope of log(time) over log(pages) fitted across the sizes
# (1.0 is linear). Generated files stay in BUILD_FOLDER/bench. Not part of the tests.
#
#   bench/tools.sh BUILD_FOLDER [--full]     (bench/run calls it; make bench runs that)
#   --full           adds the 60,000-page documents (about 420,000 objects)
#   BENCH_PAGES      the page counts, instead of the series ("1000 6000")
#   BENCH_REPEAT     runs of each command; the fastest counts (default 1)
set -e
build=${1:-build-release}
full=0
[ "$2" = --full ] && full=1
bin="$build/bin"
work="$build/bench"
pages=${BENCH_PAGES:-1000 6000 20000}
[ "$full" = 1 ] && [ -z "$BENCH_PAGES" ] && pages="$pages 60000"
repeat=${BENCH_REPEAT:-1}
mkdir -p "$work"
for tool in "$bin/mkwalkfixtures" "$bin/ludo" "$bin/vettlers.so"; do
  [ -e "$tool" ] || { echo "bench: $tool is missing: build $build first" >&2; exit 1; }
done
command -v qpdf >/dev/null || { echo "bench: the qpdf program is missing (apt-get install qpdf)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

# Runs a command BENCH_REPEAT times; prints "seconds peak-kilobytes" of the fastest run.
# qpdf --check may answer 3 for warnings; a tool that fails stops the benchmark.
measure() {
  best=""
  i=0
  while [ "$i" -lt "$repeat" ]; do
    status=0
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/output.txt" 2>&1 || status=$?
    if [ "$status" -ne 0 ] && [ "$1" != qpdf ]; then
      echo "bench: $* failed:" >&2
      cat "$work/output.txt" >&2
      exit 1
    fi
    run=$(tail -n 1 "$work/time.txt")
    best=$(printf '%s\n%s\n' "$best" "$run" | awk 'NF == 2 && (b == "" || $1 < t) { t = $1; b = $0 } END { print b }')
    i=$((i + 1))
  done
  echo "$best"
}

results="$work/tools-results.txt"
: >"$results"
for n in $pages; do
  plain="$work/pages-$n.pdf"
  packed="$work/pages-$n-objstm.pdf"
  [ -s "$plain" ] || "$bin/mkwalkfixtures" --pages "$n" "$plain"
  [ -s "$packed" ] || qpdf --object-streams=generate "$plain" "$packed"
  for file in "$plain" "$packed"; do
    kind=plain
    [ "$file" = "$packed" ] && kind=objstm
    check=$(measure qpdf --check "$file")
    audit=$(measure "$bin/ludo" audit "$file")
    detect=$(measure "$bin/ludo" detect "$file")
    reduce=$(measure "$bin/ludo" reduce "$file" -o "$work/reduced.pdf")
    echo "$n $kind $check $audit $detect $reduce" >>"$results"
  done
done
rm -f "$work/reduced.pdf"

awk '
function ratio(a, b) { return b > 0 ? sprintf("%5.2f", a / b) : "    -" }
BEGIN {
  printf "%7s %-6s %8s %8s %8s %8s   %-17s %-17s %-17s\n", "pages", "file", "qpdf s", "audit s",
         "detect s", "reduce s", "audit/qpdf t  mem", "detect/qpdf t mem", "reduce/qpdf t mem"
}
{
  printf "%7d %-6s %8.2f %8.2f %8.2f %8.2f   %s %s       %s %s       %s %s\n", $1, $2, $3, $5, $7,
         $9, ratio($5, $3), ratio($6, $4), ratio($7, $3), ratio($8, $4), ratio($9, $3),
         ratio($10, $4)
  for (t = 0; t < 4; ++t) {
    s = $(3 + 2 * t)
    if ($1 > 0 && s > 0) {
      k = $2 SUBSEP t
      x = log($1); y = log(s)
      cnt[k]++; sx[k] += x; sy[k] += y; sxx[k] += x * x; sxy[k] += x * y
    }
  }
}
END {
  split("qpdf --check,ludo audit,ludo detect,ludo reduce", name, ",")
  printf "\nslope of log(time) over log(pages), fitted over the sizes (1.00 is linear):\n"
  for (f = 1; f <= 2; ++f) {
    kind = f == 1 ? "plain" : "objstm"
    line = sprintf("  %-6s", kind)
    for (t = 0; t < 4; ++t) {
      k = kind SUBSEP t
      d = cnt[k] * sxx[k] - sx[k] * sx[k]
      if (cnt[k] >= 2 && d > 0)
        line = line sprintf("   %s %5.2f", name[t + 1], (cnt[k] * sxy[k] - sx[k] * sy[k]) / d)
    }
    print line
  }
}' "$results"

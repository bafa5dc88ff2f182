#!/bin/sh
# Space Audit's benchmark: `ludo audit` on a generated document of about 100,000 objects
# against qpdf's own full read of the same file (qpdf --check), in the same run. Prints both
# times and peak memories and the ratio of each. Not part of the tests.
#
#   bench/audit.sh BUILD_FOLDER        (bench/run calls it; make bench runs that)
set -e
build=${1:-build-release}
bin="$build/bin"
work="$build/bench"
objects=${BENCH_OBJECTS:-100000}
mkdir -p "$work"
for tool in "$bin/mkwalkfixtures" "$bin/ludo" "$bin/vettlers.so"; do
  [ -e "$tool" ] || { echo "bench: $tool is missing: build $build first" >&2; exit 1; }
done
command -v qpdf >/dev/null || { echo "bench: the qpdf program is missing (apt-get install qpdf)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

file="$work/audit-$objects.pdf"
"$bin/mkwalkfixtures" --large "$objects" "$file"

# Runs a command; prints "seconds peak-kilobytes". qpdf --check may answer 3 for warnings.
measure() {
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/output.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [ "$1" != qpdf ]; then
    echo "bench: $* failed:" >&2
    cat "$work/output.txt" >&2
    exit 1
  fi
  tail -n 1 "$work/time.txt"
}

audit=$(measure "$bin/ludo" audit "$file")
grep 'Bytes Total' "$work/output.txt" || true
check=$(measure qpdf --check "$file")

echo "$audit $check" | awk -v n="$objects" '{
  printf "document: about %d objects\n", n
  printf "ludo audit:                    %7.2f s   peak %7.1f MB\n", $1, $2 / 1024
  printf "qpdf --check:                  %7.2f s   peak %7.1f MB\n", $3, $4 / 1024
  if ($3 > 0) printf "ratio audit / qpdf --check:    %7.2f   (time)\n", $1 / $3
  else printf "ratio audit / qpdf --check:    (qpdf too fast to time)\n"
  if ($4 > 0) printf "ratio audit / qpdf --check:    %7.2f   (peak memory)\n", $2 / $4
}'

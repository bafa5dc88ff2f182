#!/bin/sh
# The checker's benchmark: `ludo check` over every page of a generated tagged document (forty
# lines of text a page in marked content owned by a structure element, and an image in a
# Figure with alternate text), against pdftotext on the same file in the same run. Prints both
# times and peak memories and their ratios, for each size, so that the growth with the pages
# shows. Not part of the tests.
#
#   bench/check.sh BUILD_FOLDER          (bench/run calls it; make bench runs that)
#   BENCH_CHECK_PAGES   the page counts (default "1000 2000")
set -e
build=${1:-build-release}
bin="$build/bin"
work="$build/bench"
pages=${BENCH_CHECK_PAGES:-1000 2000}
mkdir -p "$work"
for tool in "$bin/ludo" "$bin/vettlers.so"; do
  [ -e "$tool" ] || { echo "bench: $tool is missing: build $build first" >&2; exit 1; }
done
command -v qpdf >/dev/null || { echo "bench: the qpdf program is missing (apt-get install qpdf)" >&2; exit 1; }
command -v pdftotext >/dev/null || { echo "bench: pdftotext is missing (apt-get install poppler-utils)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

# A tagged document of n pages, written without a cross-reference table that qpdf then
# rebuilds. Objects: 1 catalog, 2 pages, 3 font, 4 image, 5 structure root, 6 Document
# element, 7 parent tree; page i has its page, content, P and Figure at 10 + 4i onwards.
generate() {
  awk -v n="$1" 'BEGIN {
    printf "%%PDF-1.7\n"
    kids = ""; nums = ""; elems = ""
    for (i = 0; i < n; i++) {
      kids = kids (10 + 4 * i) " 0 R "
      nums = nums i " [" (12 + 4 * i) " 0 R " (13 + 4 * i) " 0 R] "
      elems = elems (12 + 4 * i) " 0 R " (13 + 4 * i) " 0 R "
    }
    printf "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Lang (en) /StructTreeRoot 5 0 R /MarkInfo << /Marked true >> >>\nendobj\n"
    printf "2 0 obj\n<< /Type /Pages /Kids [%s] /Count %d >>\nendobj\n", kids, n
    printf "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>\nendobj\n"
    printf "4 0 obj\n<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\200\nendstream\nendobj\n"
    printf "5 0 obj\n<< /Type /StructTreeRoot /K 6 0 R /ParentTree 7 0 R /ParentTreeNextKey %d >>\nendobj\n", n
    printf "6 0 obj\n<< /Type /StructElem /S /Document /P 5 0 R /K [%s] >>\nendobj\n", elems
    printf "7 0 obj\n<< /Nums [%s] >>\nendobj\n", nums
    for (i = 0; i < n; i++) {
      p = 10 + 4 * i
      c = "/P <</MCID 0>> BDC BT /F1 10 Tf 72 740 Td 12 TL\n"
      for (l = 0; l < 40; l++)
        c = c "(Line " l " of page " i " with a few words to find in it.) Tj T*\n"
      c = c "ET EMC\n/Figure <</MCID 1>> BDC q 50 0 0 40 300 100 cm /Im1 Do Q EMC\n"
      printf "%d 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents %d 0 R /StructParents %d /Resources << /Font << /F1 3 0 R >> /XObject << /Im1 4 0 R >> >> >>\nendobj\n", p, p + 1, i
      printf "%d 0 obj\n<< /Length %d >>\nstream\n%sendstream\nendobj\n", p + 1, length(c), c
      printf "%d 0 obj\n<< /Type /StructElem /S /P /P 6 0 R /Pg %d 0 R /K 0 >>\nendobj\n", p + 2, p
      printf "%d 0 obj\n<< /Type /StructElem /S /Figure /P 6 0 R /Pg %d 0 R /K 1 /Alt (A box) >>\nendobj\n", p + 3, p
    }
    printf "trailer\n<< /Root 1 0 R /Size %d >>\n%%%%EOF\n", 10 + 4 * n
  }' >"$2.raw"
  qpdf "$2.raw" "$2" 2>/dev/null || [ $? -eq 3 ]
  rm -f "$2.raw"
}

# Runs a command; prints "seconds peak-kilobytes". ludo check answers 3 for findings.
measure() {
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/output.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    echo "bench: $* failed:" >&2
    cat "$work/output.txt" >&2
    exit 1
  fi
  tail -n 1 "$work/time.txt"
}

for n in $pages; do
  file="$work/tagged-$n.pdf"
  [ -s "$file" ] || generate "$n" "$file"
  check=$(measure "$bin/ludo" check --no-report "$file")
  text=$(measure pdftotext "$file" "$work/tagged-$n.txt")
  echo "$check $text" | awk -v n="$n" '{
    printf "tagged document of %d pages\n", n
    printf "  ludo check:  %7.2f s   peak %7.1f MB\n", $1, $2 / 1024
    printf "  pdftotext:   %7.2f s   peak %7.1f MB\n", $3, $4 / 1024
    if ($3 > 0) printf "  time ratio:  %7.2f   memory ratio: %5.2f\n", $1 / $3, $2 / $4
    else printf "  time ratio:  (pdftotext too fast to time)\n"
  }'
done

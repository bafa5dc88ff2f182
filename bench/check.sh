#!/bin/sh
# The checker's benchmark: `ludo check --report` over every page of generated tagged documents,
# interleaved with its peers on the same file: pdftotext (the text of every page),
# `pdfinfo -struct-text` (the structure tree with its text) and `qpdf --check` (the object
# store both read, for memory). Each page holds a heading and text in three standard fonts, a
# figure with and one without /Alt, a 2x2 table, a two-item list and a tagged link: 22
# structure elements and 15 marked-content sequences a page. Each size is written twice: with
# one flat /Nums parent tree, and with a balanced parent tree of 32 entries a node. Prints, per
# file, the fastest and the median time of each program, the checker's ratios to its peers and
# its peak memory against qpdf's; then the slope of log(time) over log(pages) of each program
# (1.00 is linear); then the time and peak memory of `ludo check --report` on each of the small
# hostile fixtures. Generated files stay in BUILD_FOLDER/bench. Not part of the tests.
#
#   bench/check.sh BUILD_FOLDER [--full]   (bench/run calls it; make bench runs that)
#   --full              the sizes 1,000 to 50,000 pages
#   BENCH_CHECK_PAGES   the page counts, instead of the series ("1000 2000 5000")
#   BENCH_CHECK_REPEAT  runs of each program on each file, interleaved (default 3)
#   BENCH_CHECK_TREES   which parent trees ("flat balanced")
set -e
build=${1:-build-release}
full=0
[ "$2" = --full ] && full=1
bin="$build/bin"
work="$build/bench"
here=$(dirname "$0")
pages=${BENCH_CHECK_PAGES:-1000 2000 5000}
[ "$full" = 1 ] && [ -z "$BENCH_CHECK_PAGES" ] && pages="1000 2000 5000 20000 30000 50000"
repeat=${BENCH_CHECK_REPEAT:-3}
trees=${BENCH_CHECK_TREES:-flat balanced}
mkdir -p "$work"
for tool in "$bin/ludo" "$bin/vettlers.so"; do
  [ -e "$tool" ] || { echo "bench: $tool is missing: build $build first" >&2; exit 1; }
done
for peer in qpdf pdftotext pdfinfo; do
  command -v "$peer" >/dev/null ||
    { echo "bench: $peer is missing (apt-get install qpdf poppler-utils)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "bench: /usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

# A tagged document of n pages with a flat or balanced parent tree, written with its
# cross-reference table. Objects: 1 catalog, 2 pages, 3-5 fonts, 6 image, 7 structure root,
# 8 Document, 9 parent tree (its root node); page i has 25 objects from 10 + 25i: the page, its
# content, its link, then Sect, H1, P x3, Figure x2, Table, TR x2, TD x4, L, LI x2, Lbl x2,
# LBody x2 and Link. The balanced tree's other nodes follow the pages.
generate() {
  LC_ALL=C awk -v n="$1" -v tree="$2" '
  function emit(s) { printf "%s", s; off += length(s) }
  function begin(num) { at[num] = off; emit(num " 0 obj\n") }
  function finish() { emit("\nendobj\n") }
  function obj(num, body) { begin(num); emit(body); finish() }
  function ref(num) { return num " 0 R" }
  function elem(num, type, parent, page, kids, extra) {
    obj(num, "<< /Type /StructElem /S /" type " /P " ref(parent) (page ? " /Pg " ref(page) : "") \
             " /K " kids extra " >>")
  }
  # The parent tree entry of key k: the page elements owning its MCIDs, or its link element.
  function entry(k,   b) {
    if (k < n) {
      b = 10 + 25 * k
      return "[" ref(b + 4) " " ref(b + 5) " " ref(b + 6) " " ref(b + 7) " " ref(b + 8) " " \
             ref(b + 9) " " ref(b + 13) " " ref(b + 14) " " ref(b + 15) " " ref(b + 16) " " \
             ref(b + 20) " " ref(b + 22) " " ref(b + 21) " " ref(b + 23) " " ref(b + 24) "]"
    }
    return ref(10 + 25 * (k - n) + 24)
  }
  BEGIN {
    keys = 2 * n
    emit("%PDF-1.7\n%\342\343\317\323\n")
    obj(1, "<< /Type /Catalog /Pages 2 0 R /Lang (en) /StructTreeRoot 7 0 R /MarkInfo << /Marked true >> >>")
    begin(2)
    emit("<< /Type /Pages /Count " n " /Kids [")
    for (i = 0; i < n; i++) emit(ref(10 + 25 * i) " ")
    emit("] >>")
    finish()
    obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
    obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>")
    obj(5, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>")
    obj(6, "<< /Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray /BitsPerComponent 8 /Length 1 >>\nstream\n\200\nendstream")
    obj(7, "<< /Type /StructTreeRoot /K 8 0 R /ParentTree 9 0 R /ParentTreeNextKey " keys " >>")
    begin(8)
    emit("<< /Type /StructElem /S /Document /P 7 0 R /K [")
    for (i = 0; i < n; i++) emit(ref(10 + 25 * i + 3) " ")
    emit("] >>")
    finish()
    # The parent tree: one /Nums array, or leaves of 32 entries under nodes of 32 kids.
    next_obj = 10 + 25 * n
    if (tree == "flat") {
      begin(9)
      emit("<< /Nums [")
      for (k = 0; k < keys; k++) emit(k " " entry(k) " ")
      emit("] >>")
      finish()
    } else {
      count = 0
      for (k = 0; k < keys; k += 32) {
        last = k + 31 < keys ? k + 31 : keys - 1
        num = next_obj++
        begin(num)
        emit("<< /Limits [" k " " last "] /Nums [")
        for (j = k; j <= last; j++) emit(j " " entry(j) " ")
        emit("] >>")
        finish()
        node[count] = num; lo[count] = k; hi[count] = last; count++
      }
      while (count > 32) {
        up = 0
        for (j = 0; j < count; j += 32) {
          last = j + 31 < count ? j + 31 : count - 1
          num = next_obj++
          kids = ""
          for (m = j; m <= last; m++) kids = kids ref(node[m]) " "
          obj(num, "<< /Limits [" lo[j] " " hi[last] "] /Kids [" kids "] >>")
          nnode[up] = num; nlo[up] = lo[j]; nhi[up] = hi[last]; up++
        }
        for (j = 0; j < up; j++) { node[j] = nnode[j]; lo[j] = nlo[j]; hi[j] = nhi[j] }
        count = up
      }
      kids = ""
      for (m = 0; m < count; m++) kids = kids ref(node[m]) " "
      obj(9, "<< /Kids [" kids "] >>")
    }
    for (i = 0; i < n; i++) {
      b = 10 + 25 * i
      c = "/H1 <</MCID 0>> BDC BT /F1 18 Tf 72 740 Td (Chapter " i + 1 ") Tj ET EMC\n"
      c = c "/P <</MCID 1>> BDC BT /F1 10 Tf 72 710 Td (Page " i + 1 " set in Helvetica, with a few words to find in it.) Tj ET EMC\n"
      c = c "/P <</MCID 2>> BDC BT /F2 10 Tf 72 695 Td (And a line set in Times, for the second of the three fonts.) Tj ET EMC\n"
      c = c "/P <</MCID 3>> BDC BT /F3 10 Tf 72 680 Td (And one in Courier.) Tj ET EMC\n"
      c = c "/Figure <</MCID 4>> BDC q 100 0 0 80 72 580 cm /Im1 Do Q EMC\n"
      c = c "/Figure <</MCID 5>> BDC q 100 0 0 80 300 580 cm /Im1 Do Q EMC\n"
      for (t = 0; t < 4; t++)
        c = c "/TD <</MCID " 6 + t ">> BDC BT /F1 10 Tf " 72 + 150 * (t % 2) " " 540 - 15 * int(t / 2) " Td (Cell " t + 1 ") Tj ET EMC\n"
      c = c "/Lbl <</MCID 10>> BDC BT /F1 10 Tf 72 480 Td (1.) Tj ET EMC\n"
      c = c "/LBody <</MCID 11>> BDC BT /F1 10 Tf 90 480 Td (The first item) Tj ET EMC\n"
      c = c "/Lbl <</MCID 12>> BDC BT /F1 10 Tf 72 465 Td (2.) Tj ET EMC\n"
      c = c "/LBody <</MCID 13>> BDC BT /F1 10 Tf 90 465 Td (The second item) Tj ET EMC\n"
      c = c "/Link <</MCID 14>> BDC BT /F1 10 Tf 72 430 Td (Back to the first page) Tj ET EMC\n"
      obj(b, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " ref(b + 1) \
             " /Annots [" ref(b + 2) "] /StructParents " i " /Tabs /S /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> /XObject << /Im1 6 0 R >> >> >>")
      obj(b + 1, "<< /Length " length(c) " >>\nstream\n" c "endstream")
      obj(b + 2, "<< /Type /Annot /Subtype /Link /Rect [72 425 190 442] /Border [0 0 0] /Dest [10 0 R /Fit] /StructParent " n + i " /P " ref(b) " >>")
      elem(b + 3, "Sect", 8, 0, "[" ref(b + 4) " " ref(b + 5) " " ref(b + 6) " " ref(b + 7) " " ref(b + 8) " " ref(b + 9) " " ref(b + 10) " " ref(b + 17) " " ref(b + 24) "]", "")
      elem(b + 4, "H1", b + 3, b, 0, "")
      elem(b + 5, "P", b + 3, b, 1, "")
      elem(b + 6, "P", b + 3, b, 2, "")
      elem(b + 7, "P", b + 3, b, 3, "")
      elem(b + 8, "Figure", b + 3, b, 4, " /Alt (A grey square)")
      elem(b + 9, "Figure", b + 3, b, 5, "")
      elem(b + 10, "Table", b + 3, 0, "[" ref(b + 11) " " ref(b + 12) "]", "")
      elem(b + 11, "TR", b + 10, 0, "[" ref(b + 13) " " ref(b + 14) "]", "")
      elem(b + 12, "TR", b + 10, 0, "[" ref(b + 15) " " ref(b + 16) "]", "")
      for (t = 0; t < 4; t++) elem(b + 13 + t, "TD", b + 11 + int(t / 2), b, 6 + t, "")
      elem(b + 17, "L", b + 3, 0, "[" ref(b + 18) " " ref(b + 19) "]", "")
      elem(b + 18, "LI", b + 17, 0, "[" ref(b + 20) " " ref(b + 22) "]", "")
      elem(b + 19, "LI", b + 17, 0, "[" ref(b + 21) " " ref(b + 23) "]", "")
      elem(b + 20, "Lbl", b + 18, b, 10, "")
      elem(b + 21, "Lbl", b + 19, b, 12, "")
      elem(b + 22, "LBody", b + 18, b, 11, "")
      elem(b + 23, "LBody", b + 19, b, 13, "")
      elem(b + 24, "Link", b + 3, b, "[14 << /Type /OBJR /Obj " ref(b + 2) " >>]", "")
    }
    size = next_obj
    xref = off
    printf "xref\n0 %d\n0000000000 65535 f \n", size
    for (k = 1; k < size; k++) printf "%010d 00000 n \n", at[k]
    printf "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n", size, xref
  }' >"$3.part"
  mv "$3.part" "$3"
}

# Runs a command; prints "seconds peak-kilobytes". ludo check answers 3 for findings, qpdf
# --check 3 for warnings; anything else stops the benchmark.
measure() {
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$work/output.txt" 2>&1 || status=$?
  if [ "$status" -ne 0 ] && [ "$status" -ne 3 ]; then
    echo "bench: $* failed:" >&2
    tail -n 5 "$work/output.txt" >&2
    exit 1
  fi
  tail -n 1 "$work/time.txt"
}

# Per file and program: every run's "seconds kilobytes", interleaved with the other programs.
runs="$work/check-runs.txt"
: >"$runs"
for n in $pages; do
  for tree in $trees; do
    file="$work/tagged-$n-$tree.pdf"
    [ -s "$file" ] || generate "$n" "$tree" "$file"
    r=0
    while [ "$r" -lt "$repeat" ]; do
      echo "$n $tree ludo $(measure "$bin/ludo" check --report "$work/tagged.html" "$file")" >>"$runs"
      echo "$n $tree pdftotext $(measure pdftotext "$file" "$work/tagged.txt")" >>"$runs"
      echo "$n $tree pdfinfo $(measure pdfinfo -struct-text "$file")" >>"$runs"
      echo "$n $tree qpdf $(measure qpdf --check "$file")" >>"$runs"
      r=$((r + 1))
    done
  done
done
rm -f "$work/tagged.html" "$work/tagged.txt"

awk '
function sortrow(k,   i, j, t) {
  for (i = 1; i <= cnt[k]; i++)
    for (j = i + 1; j <= cnt[k]; j++)
      if (sec[k, j] < sec[k, i]) { t = sec[k, i]; sec[k, i] = sec[k, j]; sec[k, j] = t }
}
function fastest(k) { return sec[k, 1] }
function median(k) { return cnt[k] % 2 ? sec[k, (cnt[k] + 1) / 2] : (sec[k, cnt[k] / 2] + sec[k, cnt[k] / 2 + 1]) / 2 }
function ratio(a, b) { return b > 0 ? sprintf("%6.2f", a / b) : "     -" }
{
  k = $1 SUBSEP $2 SUBSEP $3
  cnt[k]++; sec[k, cnt[k]] = $4
  if ($5 > mem[k]) mem[k] = $5
  if (!(($1 SUBSEP $2) in seen)) { seen[$1 SUBSEP $2] = 1; order[++files] = $1 SUBSEP $2 }
}
END {
  split("ludo pdftotext pdfinfo qpdf", prog, " ")
  for (k in cnt) sortrow(k)
  printf "ludo check --report on tagged documents, against its peers (fastest / median of each, in seconds)\n"
  printf "%7s %-9s %15s %15s %15s %15s  %-13s %-13s %9s %9s %6s\n", "pages", "tree", "ludo check",
         "pdftotext", "pdfinfo -struct", "qpdf --check", "/pdftotext", "/pdfinfo", "ludo MB", "qpdf MB", "/qpdf"
  for (f = 1; f <= files; f++) {
    split(order[f], part, SUBSEP)
    line = sprintf("%7d %-9s", part[1], part[2])
    for (p = 1; p <= 4; p++) {
      k = order[f] SUBSEP prog[p]
      line = line sprintf(" %7.2f/%7.2f", fastest(k), median(k))
    }
    l = order[f] SUBSEP "ludo"; t = order[f] SUBSEP "pdftotext"; s = order[f] SUBSEP "pdfinfo"
    q = order[f] SUBSEP "qpdf"
    line = line sprintf("  %s/%s %s/%s %9.1f %9.1f %s", ratio(fastest(l), fastest(t)),
                        ratio(median(l), median(t)), ratio(fastest(l), fastest(s)),
                        ratio(median(l), median(s)), mem[l] / 1024, mem[q] / 1024,
                        ratio(mem[l], mem[q]))
    print line
    # The fit of log(time) over log(pages), from the fastest runs.
    for (p = 1; p <= 4; p++) {
      k = order[f] SUBSEP prog[p]
      g = part[2] SUBSEP prog[p]
      if (fastest(k) > 0) {
        x = log(part[1]); y = log(fastest(k))
        fc[g]++; fx[g] += x; fy[g] += y; fxx[g] += x * x; fxy[g] += x * y
      }
    }
  }
  printf "\nslope of log(time) over log(pages), fitted over the sizes (1.00 is linear):\n"
  for (f = 1; f <= files; f++) {
    split(order[f], part, SUBSEP)
    if (part[2] in done) continue
    done[part[2]] = 1
    line = sprintf("  %-9s", part[2])
    for (p = 1; p <= 4; p++) {
      g = part[2] SUBSEP prog[p]
      d = fc[g] * fxx[g] - fx[g] * fx[g]
      if (fc[g] >= 2 && d > 0)
        line = line sprintf("   %s %5.2f", prog[p], (fc[g] * fxy[g] - fx[g] * fy[g]) / d)
    }
    print line
  }
  printf "goals: at most 1.5x pdftotext and 0.5x pdfinfo -struct-text, slope at most 1.05, memory at most 1.2x qpdf --check\n"
}' "$runs"

# The small hostile fixtures: each is to be checked in under 2 s and 200 MB.
echo
echo "ludo check --report on small hostile files (goal: each under 2 s and 200 MB):"
for name in check_many_figures check_many_links content_fanout content_deep_marks content_nested_forms \
  content_forms_again fonts_shared_tounicode fonts_damaged_tounicode struct_many_kids; do
  fixture="$here/../tests/fixtures/$name.pdf"
  [ -s "$fixture" ] || continue
  status=0
  /usr/bin/time -f "%e %M" -o "$work/time.txt" "$bin/ludo" check --report "$work/hostile.html" \
    "$fixture" >"$work/output.txt" 2>&1 || status=$?
  tail -n 1 "$work/time.txt" | awk -v name="$name" -v size="$(wc -c <"$fixture")" -v status="$status" \
    '{ printf "  %-22s %7.1f KB   %6.2f s   peak %7.1f MB   exit %d\n", name, size / 1024, $1, $2 / 1024, status }'
  # A check that fails leaves its report under the document's name.
  rm -f "$work/hostile.html" "$work/$name.html"
done

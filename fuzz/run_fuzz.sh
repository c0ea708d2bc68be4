#!/bin/sh
# Builds one fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#
#   fuzz/run_fuzz.sh TARGET [seconds] [libFuzzer options...]
#     TARGET: xls, xlsx, ods, csv, ini or zip (the extraction); seconds: default 600
#
# The corpus is fuzz/corpus/TARGET/ of the source tree: it grows in place
# and is committed, and the tests read it again (tests/fuzz/). Seeds come
# from the test fixtures and the bundled files each run. Findings (crash-*,
# timeout-*, oom-*, leak-*) are written to fuzz/cases/TARGET/; once fixed,
# give them a name that says what they are and commit them too. The build
# goes to $KESTROVA_FUZZ_BUILD (default build-fuzz/ under the source tree).
# Needs clang and libclang-rt-14-dev (installed when missing).
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?"usage: fuzz/run_fuzz.sh xls|xlsx|ods|csv|ini|zip [seconds] [libFuzzer options...]"}
seconds=${2:-600}
shift
[ $# -gt 0 ] && shift
case "$target" in
  xls|xlsx|ods|csv|ini) program=kestrova_fuzz_${target}_reader ;;
  zip) program=kestrova_fuzz_zip_extract ;;
  *) echo "run_fuzz.sh: unknown target '$target' (xls, xlsx, ods, csv, ini or zip)" >&2; exit 2 ;;
esac
build=${KESTROVA_FUZZ_BUILD:-$root/build-fuzz}
jobs=${KESTROVA_FUZZ_BUILD_JOBS:-2}

missing=""
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing="$missing $p"
done
if [ -n "$missing" ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo=sudo
  $sudo apt-get update -qq
  # shellcheck disable=SC2086
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends $missing
fi

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_FUZZ=ON -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target "$program" -j "$jobs"

corpus=$root/fuzz/corpus/$target
cases=$root/fuzz/cases/$target
seeds=$build/fuzz/$target-seeds
rm -rf "$seeds"
mkdir -p "$corpus" "$cases" "$seeds"
fixtures=$root/tests/fixtures
case "$target" in
  xls)
    cp "$fixtures"/xls_*.xls "$seeds"/
    # The workbook streams alone, too: input that is not a compound file is
    # taken as one, so that most mutations reach the records.
    /usr/bin/python3 - "$seeds" "$fixtures"/xls_*.xls <<'PY'
import os, sys
from xlrd import compdoc
out = sys.argv[1]
for path in sys.argv[2:]:
    try:
        doc = compdoc.CompDoc(open(path, 'rb').read(), logfile=open(os.devnull, 'w'))
        stream = doc.get_named_stream('Workbook') or doc.get_named_stream('Book')
    except Exception:
        continue
    if stream:
        with open(os.path.join(out, os.path.basename(path) + '.stream'), 'wb') as f:
            f.write(stream[:65536])
PY
    max_len=65536 ;;
  xlsx)
    # The small fixtures as they are, and their parts as text (see
    # fuzz_targets.h), so that mutations reach the XML.
    /usr/bin/python3 - "$seeds" "$fixtures"/xlsx_*.xlsx <<'PY'
import os, sys, zipfile, shutil
out = sys.argv[1]
for path in sys.argv[2:]:
    if os.path.getsize(path) > 65536:
        continue
    shutil.copy(path, out)
    try:
        with zipfile.ZipFile(path) as z:
            text = b"".join(b"@@part " + n.encode() + b"\n" + z.read(n) + b"\n" for n in z.namelist()
                            if n.endswith((".xml", ".rels")) and z.getinfo(n).file_size <= 32768)
    except Exception:
        continue
    with open(os.path.join(out, os.path.basename(path) + ".parts"), "wb") as f:
        f.write(text)
PY
    max_len=65536 ;;
  ods)
    # The fixtures (made by odfpy: tests/fixtures/make_ods_fixtures.py) as
    # they are and as their parts' texts, as for .xlsx.
    /usr/bin/python3 - "$seeds" "$fixtures"/ods_*.ods <<'PY'
import os, sys, zipfile, shutil
out = sys.argv[1]
for path in sys.argv[2:]:
    shutil.copy(path, out)
    with zipfile.ZipFile(path) as z:
        text = b"".join(b"@@part " + n.encode() + b"\n" + z.read(n) + b"\n" for n in z.namelist()
                        if n.endswith(".xml") and z.getinfo(n).file_size <= 32768)
    with open(os.path.join(out, os.path.basename(path) + ".parts"), "wb") as f:
        f.write(text)
PY
    max_len=65536 ;;
  csv)
    for f in "$root"/resources/demo/*/*.csv; do head -c 16384 "$f" > "$seeds/$(basename "$f")"; done
    printf 'a;b;c\r\n1;2;3\r\n' > "$seeds/semicolons.csv"
    printf '"say ""a""\r\nthen b",x\r\n"1,5",\x0Bz\r\n' > "$seeds/quotes.csv"
    max_len=16384 ;;
  ini)
    cp "$root"/resources/ini/*.ini "$seeds"/
    printf '[Login]\r\nUserpw=\r\nCount=12\r\n; note\r\n[Other]\nFlag=1\n' > "$seeds/small.ini"
    max_len=16384 ;;
  zip)
    # Ordinary and hostile archives (a name leaving the folder, an absolute
    # name, a link, a bomb, a cut archive), and entries as text.
    /usr/bin/python3 - "$seeds" <<'PY'
import io, os, sys, zipfile
out = sys.argv[1]
def archive(name, entries, compression=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for entry, data, link in entries:
            info = zipfile.ZipInfo(entry, (2020, 1, 2, 3, 4, 6))
            info.compress_type = compression
            if link:
                info.create_system = 3
                info.external_attr = (0o120777 << 16)
            z.writestr(info, data)
    data = buf.getvalue()
    with open(os.path.join(out, name), "wb") as f:
        f.write(data)
    return data
record = "항목,세부항목,데이터1\r\n응시번호,,1001\r\n".encode("cp949")
archive("plain.zip", [("1001.csv", record, False), ("sub/1002.CSV", record, False), ("dir/", b"", False)])
archive("stored.zip", [("1001.csv", record, False), ("1001.csv", b"again", False)], zipfile.ZIP_STORED)
archive("hostile.zip", [("../evil.csv", b"x", False), ("/abs.csv", b"x", False), ("C:\\d.csv", b"x", False),
                        ("link", b"../outside", True), ("ok.csv", b"ok", False)])
archive("bomb.zip", [("bomb.bin", b"\0" * (2 << 20), False)])
cut = archive("cut.zip", [("1001.csv", record * 20, False), ("1002.csv", record, False)])
with open(os.path.join(out, "cut.zip"), "wb") as f:
    f.write(cut[: len(cut) // 2])
with open(os.path.join(out, "cp949-name.zip"), "wb") as f:
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w") as z:
        z.writestr(zipfile.ZipInfo("1001.csv"), record)
    f.write(buf.getvalue().replace(b"1001.csv", "가나다라.csv"[:4].encode("cp949")))
with open(os.path.join(out, "parts.txt"), "wb") as f:
    f.write(record + b"\n@@part sub/1002.csv\n" + record + b"\n@@part ../1003.csv\nx")
PY
    max_len=65536 ;;
esac

# -rss_limit_mb: the readers' limits (lowered in fuzz_targets.cpp) keep an
# input far below it.
exec "$build/fuzz/$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len="$max_len" -dict="$root/fuzz/$target.dict" -artifact_prefix="$cases/" -print_final_stats=1 \
  "$@" "$corpus" "$seeds"

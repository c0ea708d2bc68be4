#!/bin/sh
# Builds the .xls reader fuzzer with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for a bounded time.
#
#   fuzz/run_xls_fuzz.sh [seconds]        default 600
#
# Seeds: the .xls fixtures, and their workbook streams alone (the fuzzer
# takes input that is not a compound file as a workbook stream). The corpus
# grows in $KESTROVA_FUZZ_BUILD/fuzz/xls-corpus (default build-fuzz/ under
# the source tree); findings are written to the current folder as crash-*,
# timeout-*, oom-*. Needs clang and libclang-rt-14-dev.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
build=${KESTROVA_FUZZ_BUILD:-$root/build-fuzz}
jobs=${KESTROVA_FUZZ_BUILD_JOBS:-2}

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKESTROVA_FUZZ=ON -DKESTROVA_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target kestrova_fuzz_xls_reader -j "$jobs"

corpus=$build/fuzz/xls-corpus
seeds=$build/fuzz/xls-seeds
mkdir -p "$corpus" "$seeds"
cp "$root"/tests/fixtures/xls_*.xls "$seeds"/
if /usr/bin/python3 -c 'import xlrd' 2>/dev/null; then
  /usr/bin/python3 - "$seeds" "$root"/tests/fixtures/xls_*.xls <<'PY'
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
fi

# -rss_limit_mb: the reader's limits above keep an input far below it.
exec "$build/fuzz/kestrova_fuzz_xls_reader" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -max_len=65536 -dict="$root/fuzz/xls.dict" -print_final_stats=1 "$corpus" "$seeds"

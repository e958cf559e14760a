#!/usr/bin/env bash
# Runs one fuzz target for a while: run.sh <target> [seconds] [more libFuzzer flags].
# New inputs go to build/fuzz/corpus/<target>; the seeds under fuzz/corpus stay
# as they are. Crashes land in build/fuzz/artifacts/<target>/.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${FUZZ_BUILD:-$root/build/fuzz}"
target="${1:?usage: run.sh <target> [seconds] [libFuzzer flags]}"
seconds="${2:-240}"
shift $(( $# >= 2 ? 2 : 1 ))

work="$build/corpus/$target"
artifacts="$build/artifacts/$target"
mkdir -p "$work" "$artifacts"
# Seeds sliced from real tagged files (fuzz/seeds/real_seeds.py), made once
# per build folder.
real="$build/real-seeds"
if [ ! -d "$real" ]; then
  scratch="$(mktemp -d "${TMPDIR:-/tmp}/tonleim-real-seeds.XXXXXX")"
  TMPDIR="$scratch" /usr/bin/python3 "$root/fuzz/seeds/real_seeds.py" "$scratch/seeds"
  mv "$scratch/seeds" "$real"
  rm -rf "$scratch"
fi
mkdir -p "$real/$target"
ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=0:quarantine_size_mb=64}" \
UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
exec "$build/$target" "$work" "$root/fuzz/corpus/$target" "$real/$target" \
  -max_total_time="$seconds" -max_len=1048576 -rss_limit_mb=512 -malloc_limit_mb=8 -timeout=25 \
  -artifact_prefix="$artifacts/" -print_final_stats=1 "$@"

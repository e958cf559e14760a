# Shared pieces of the benchmark scripts; sourced, never run.
# Every script builds its programs into the same release folder with the same
# generator, so any two scripts can run one after the other.

bench_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"

# Builds the given targets into build/release and sets $build to that folder.
release_build() {
  build="$bench_root/build/release"
  cmake -S "$bench_root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONLEIM_TESTS=OFF "${RELEASE_OPTIONS[@]}" \
    </dev/null >/dev/null
  cmake --build "$build" --target "$@" -j 2 </dev/null >/dev/null
}

now() { date +%s.%N; }

# Median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# Prints the CPU seconds (user + system) that the shell command "$1" takes.
cpu_seconds() {
  local out; out="$(mktemp)"
  /usr/bin/time -f "%U %S" -o "$out" bash -c "$1"
  awk '{ printf "%.3f\n", $1 + $2 }' "$out"
  rm -f "$out"
}

# Prints the wall seconds that the shell command "$1" takes.
wall_seconds() {
  local t0 t1; t0=$(now); eval "$1"; t1=$(now)
  awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.6f\n", b - a }'
}

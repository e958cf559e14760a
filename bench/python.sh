#!/usr/bin/env bash
# Reading the frames of 2,000 tagged files through the Python module
# tagwerk against mutagen, in Debian's Python, alternating, median.
# Usage: bench/python.sh [build folder holding python/tagwerk*.so] [work directory] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build/release}"
work="${2:-$root/build/bench-python}"
runs="${3:-5}"
bash "$root/scripts/setup.sh" cmake g++ lame ffmpeg python3-mutagen pybind11-dev python3-pybind11 python3-dev
mkdir -p "$work"
if ! ls "$build"/python/tagwerk*.so >/dev/null 2>&1; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTONLEIM_PYTHON=ON </dev/null >/dev/null
  cmake --build "$build" --target tagwerk_python -j 2 </dev/null >/dev/null
fi
/usr/bin/python3 "$root/bench/tagtool/make_files.py" "$work" 2000
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python/read_frames.py" "$work/files" "$runs"

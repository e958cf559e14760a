#!/usr/bin/env bash
# Reading the frames of 2,000 tagged files through the Python module
# tagwerk against mutagen, in Debian's Python, alternating, median.
# Usage: bench/python.sh [build folder holding python/tagwerk*.so] [work directory] [runs]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$root/bench/tools/common.sh"
build="${1:-$root/build/release}"
work="${2:-$root/build/bench-python}"
runs="${3:-5}"
bash "$root/scripts/setup.sh" cmake g++ lame ffmpeg python3-mutagen pybind11-dev python3-pybind11 python3-dev
mkdir -p "$work"
if ! ls "$build"/python/tagwerk*.so >/dev/null 2>&1; then
  RELEASE_OPTIONS=(-DTONLEIM_PYTHON=ON)
  release_build tagwerk_python
fi
/usr/bin/python3 "$root/bench/tagtool/make_files.py" "$work" 2000
PYTHONPATH="$build/python" /usr/bin/python3 "$root/bench/python/read_frames.py" "$work/files" "$runs"

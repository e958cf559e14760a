#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a user and
# another project get from it: the tool, its manual page, and the tag
# library through find_package(TagWerk) and through pkg-config, each used
# by a small consumer program on an MP3 file made by lame. Only the public
# headers are installed, each compiles on its own with -Werror under C++20
# (and C++23), and neither the library nor its package carries the test
# build's fault hook. Then embeds a
# copy of the source tree with add_subdirectory, the programs included,
# with empty files named like standard headers in the copy's root: no
# stray file there may shadow a header.
# Usage: tests/install/run.sh BUILD_DIR
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

fail() { echo "install test: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
for file in bin/tonleim bin/tonleim-tag share/man/man1/tonleim.1 share/man/man1/tonleim-tag.1 \
            share/bash-completion/completions/tonleim share/bash-completion/completions/tonleim-tag \
            include/tagwerk/id3v2/ID3v2Tag.h \
            include/tagwerk/audio/MP3File.h include/tagwerk/mpeg/MpegInfo.h \
            include/tagwerk/io/Streams.h include/tagwerk/support/ErrorBox.h; do
  [ -f "$prefix/$file" ] || fail "$file is not installed"
done
# The library's inside stays behind: the platform layer, the fault hook, the
# write transaction and its recovery records.
for path in include/tagwerk/platform include/tagwerk/io/ChangeJournal.h include/tagwerk/io/FileChange.h \
            include/tagwerk/io/RecoveryRecord.h include/tagwerk/io/ZeroTailStream.h; do
  [ ! -e "$prefix/$path" ] || fail "$path is installed"
done
libdir="$(dirname "$(find "$prefix" -name libtagwerk.a | head -n 1)")"
[ -f "$libdir/libtagwerk.a" ] || fail "the static library is not installed"
# The programs' own services are not part of the package.
for path in "$prefix/include/tagwerk/platform/Console.h" "$prefix/include/tagwerk/platform/posix" \
            "$prefix/include/services" "$libdir/libtonleim_services.a"; do
  [ ! -e "$path" ] || fail "${path#"$prefix"/} is installed"
done
[ -f "$libdir/pkgconfig/tagwerk.pc" ] || fail "tagwerk.pc is not installed"
[ -f "$libdir/cmake/TagWerk/TagWerkConfig.cmake" ] || fail "the CMake package is not installed"
# No hook of the test build in the library, the installed tool or the package.
if nm -C "$libdir/libtagwerk.a" "$prefix/bin/tonleim" "$prefix/bin/tonleim-tag" 2>/dev/null | grep -q "FaultNow\|SetFaultHook"; then
  fail "the fault hook is installed"
fi
if grep -rq "FAULT_HOOK" "$libdir/cmake/TagWerk" "$libdir/pkgconfig/tagwerk.pc"; then
  fail "the package defines the fault hook"
fi

# Every installed header compiles alone, with every warning an error, under
# the standard the package names and under a later one; a header that
# included a private one would not find it.
pcflags="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags tagwerk)"
[[ " $pcflags " == *" -std=c++20 "* ]] || fail "tagwerk.pc gives no -std=c++20: $pcflags"
mkdir "$work/headers"
headers=0
while IFS= read -r header; do
  name="${header#"$prefix/include/"}"
  printf '#include <%s>\n#include <%s>\nint main() { return 0; }\n' "$name" "$name" \
    >"$work/headers/one.cpp"
  for standard in "" -std=c++23; do
    # shellcheck disable=SC2086
    g++ $pcflags $standard -Wall -Wextra -Werror -fsyntax-only "$work/headers/one.cpp" \
      || fail "$name does not compile alone ($pcflags $standard)"
  done
  headers=$((headers + 1))
done < <(find "$prefix/include" -name '*.h' | sort)
[ "$headers" -ge 20 ] || fail "only $headers headers are installed"

# The manual page renders without a single warning.
warnings="$(groff -ww -z -man "$prefix/share/man/man1/tonleim.1" 2>&1)"
[ -z "$warnings" ] || fail "groff warns about the manual page: $warnings"

# The installed tool runs.
# (Output taken whole first: grep -q stopping early would break the pipe.)
banner="$("$prefix/bin/tonleim" --version </dev/null)" || fail "the installed tool does not run"
grep -q "tonleim V1.14" <<<"$banner" || fail "the installed tool shows no version"

# Two seconds of silence as a 128 kbit/s MP3 (lame's notes go to the void).
head -c $((44100 * 4 * 2)) /dev/zero >"$work/silence.raw"
lame --quiet -r -s 44.1 --bitwidth 16 --signed --little-endian -m s -b 128 --cbr \
  "$work/silence.raw" "$work/cmake.mp3" 2>/dev/null || fail "lame could not make an MP3"
cp "$work/cmake.mp3" "$work/pc.mp3"
cp "$work/cmake.mp3" "$work/embedded.mp3"

expect() {
  local out
  out="$("$@")" || fail "$* failed"
  [ "$out" = "bitrate=128 samplerate=44100 v1size=128 title=${*: -1}" ] || fail "$* printed: $out"
}

# find_package(TagWerk) from the temporary prefix.
cmake -S "$root/tests/install/consumer" -B "$work/consumer" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror" </dev/null >/dev/null
cmake --build "$work/consumer" </dev/null >/dev/null
expect "$work/consumer/consumer" "$work/cmake.mp3" CMakeKunde

# pkg-config, the way a Makefile would.
flags="$(PKG_CONFIG_PATH="$libdir/pkgconfig" pkg-config --cflags --libs tagwerk)"
# shellcheck disable=SC2086
g++ -Wall -Wextra -Werror -o "$work/pc-consumer" "$root/tests/install/consumer/main.cpp" $flags
expect "$work/pc-consumer" "$work/pc.mp3" PkgKunde

# add_subdirectory of a copy of the tree whose root holds files named like
# standard headers; the programs are built too, the tests are not.
mkdir "$work/tree"
(cd "$root" && git ls-files -z --cached --others --exclude-standard | xargs -0 cp --parents -t "$work/tree")
touch "$work/tree/new" "$work/tree/string" "$work/tree/vector"
cmake -S "$root/tests/install/consumer" -B "$work/embedded" -DTAGWERK_SOURCE="$work/tree" \
  -DTONLEIM_PROGRAMS=ON -DCMAKE_BUILD_TYPE=Release </dev/null >/dev/null
cmake --build "$work/embedded" -j "$(nproc)" </dev/null >/dev/null || fail "the embedded build failed"
expect "$work/embedded/consumer" "$work/embedded.mp3" EingebettetKunde
banner="$("$work/embedded/tonleim/tonleim" --version </dev/null)" \
  || fail "the embedded build's tool does not run"
grep -q "tonleim V1.14" <<<"$banner" || fail "the embedded build's tool shows no version"

echo "install test: passed"

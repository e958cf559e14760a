#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build and test Tonleim.
# Usage: scripts/setup.sh PACKAGE...   (prints nothing on standard output)
set -euo pipefail

missing=()
for pkg in "$@"; do
  dpkg -s "$pkg" >/dev/null 2>&1 || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "tonleim: missing packages: ${missing[*]}" >&2
  echo "tonleim: run as root to install them, or install them with: sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
echo "tonleim: installing ${missing[*]} ..." >&2
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq </dev/null >&2
apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >&2

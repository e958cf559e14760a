#!/usr/bin/env bash
# The manual page renders without a single groff warning.
set -euo pipefail
page="$1"
warnings="$(groff -ww -z -man "$page" 2>&1)"
if [ -n "$warnings" ]; then
  echo "$warnings"
  exit 1
fi

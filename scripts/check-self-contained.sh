#!/usr/bin/env bash
# Fails when a tracked file refers to a path outside the repository (a sibling folder of the
# clone, or an absolute path of one machine): a user's clone has nothing beside it.
set -euo pipefail
cd "$(dirname "$0")/.."
pattern='\.\./(shared|\.library)\b|/work/(main|shared)\b'
if hits=$(git ls-files -z | xargs -0 grep -nIE "$pattern" -- 2>/dev/null); then
  echo "These lines refer to paths outside the repository:" >&2
  echo "$hits" >&2
  exit 1
fi
echo "self-contained: no tracked file refers to a path outside the repository"

#!/usr/bin/env bash
# Checks that every tracked C++ file is formatted as the committed .clang-format says, with
# clang-format 14 (Debian 12's; another version formats some constructs differently). Lists the
# files that are not and fails; with --report-only it lists them and succeeds.
# Mend a file with: clang-format-14 -i FILE
set -euo pipefail
cd "$(dirname "$0")/.."
report_only=0
if [ "${1:-}" = --report-only ]; then
  report_only=1
fi
VRK_WITH_FORMAT=1 bash scripts/setup-deps.sh
unformatted=()
while IFS= read -r -d '' file; do
  if ! clang-format-14 --dry-run --Werror "$file" >/dev/null 2>&1; then
    unformatted+=("$file")
  fi
done < <(git ls-files -z -- '*.cpp' '*.h')
if [ ${#unformatted[@]} -eq 0 ]; then
  echo "format: every tracked C++ file is formatted"
  exit 0
fi
echo "format: ${#unformatted[@]} file(s) differ from clang-format-14 (mend with clang-format-14 -i):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
if [ "$report_only" = 1 ]; then
  echo "format: reported only, not failing" >&2
  exit 0
fi
exit 1

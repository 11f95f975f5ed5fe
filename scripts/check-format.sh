#!/usr/bin/env bash
# Fails, naming each file, when clang-format (.clang-format at the top of the
# checkout) would change a tracked C or C++ file. Build folders hold no
# tracked files, so they are never read. To format files:
#   clang-format -i FILE...
set -euo pipefail
top="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$top"

if ! command -v clang-format >/dev/null; then
  echo "check-format.sh: clang-format is missing (Debian's package clang-format;" \
       "scripts/install-deps.sh installs it)" >&2
  exit 2
fi
# Without the list of tracked files the check would pass having read none.
if ! git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  echo "check-format.sh: $top is not a git checkout; the tracked files are unknown" >&2
  exit 2
fi
# A configuration clang-format cannot read would fail every file alike.
clang-format --dump-config >/dev/null

misformatted="$(mktemp)"
trap 'rm -f "$misformatted"' EXIT
git ls-files -z -- '*.h' '*.hpp' '*.c' '*.cc' '*.cpp' |
  xargs -0 -r -n 16 -P "$(nproc)" sh -c \
    'for f; do clang-format --dry-run -Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh \
  >"$misformatted"

if [ -s "$misformatted" ]; then
  echo "clang-format would change $(wc -l <"$misformatted") file(s):" >&2
  sort "$misformatted" | sed 's/^/  /' >&2
  echo "Format them with: clang-format -i FILE..." >&2
  exit 1
fi
echo "check-format.sh: every tracked C/C++ file is as clang-format writes it"

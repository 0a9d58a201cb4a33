#!/usr/bin/env bash
# Fails, naming each file, when a C++ file of the tree differs from what
# clang-format 14 makes of it under the tree's .clang-format. Usable before a
# commit; with --fix it formats those files instead.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter=$(command -v clang-format-14 || true)
if [[ -z "$formatter" ]]; then
    echo "check-format: clang-format-14 is missing (apt-get install clang-format-14)" >&2
    exit 1
fi

fix=0
[[ "${1:-}" == "--fix" ]] && fix=1

# One formatter per processor: the files are checked in batches side by side.
differing=()
while IFS= read -r file; do
    differing+=("$file")
done < <(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    xargs -0 -r -n 16 -P "$(nproc)" sh -c \
        'for f; do "$0" --style=file "$f" | cmp -s - "$f" || echo "$f"; done' "$formatter")

if ((${#differing[@]} == 0)); then
    exit 0
fi
if ((fix)); then
    "$formatter" --style=file -i "${differing[@]}"
    printf 'check-format: formatted %s\n' "${differing[@]}"
    exit 0
fi
printf 'check-format: %s differs from clang-format 14\n' "${differing[@]}" >&2
echo "check-format: run scripts/check-format.sh --fix" >&2
exit 1

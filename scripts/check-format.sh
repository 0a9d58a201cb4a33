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

# A few formatter runs side by side, each over many files: starting the
# formatter costs far more than formatting a file. Each run names the files it
# would change in its diagnostics.
status=0
report=$(git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' |
    xargs -0 -r -n 200 -P "$(nproc)" "$formatter" --style=file --dry-run -Werror 2>&1) ||
    status=$?
differing=()
while IFS= read -r file; do
    differing+=("$file")
done < <(sed -n 's/^\(.*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)

# A formatter that failed for another reason (a broken .clang-format) says why.
if ((status != 0 && ${#differing[@]} == 0)); then
    printf '%s\n' "$report" >&2
    exit 1
fi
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

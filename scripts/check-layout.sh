#!/usr/bin/env bash
# Holds src/ to its layer bands: the top-level folders in the order that
# src/CMakeLists.txt adds them, lowest first. A file may include headers of
# its own folder and of folders before it, and a library may link libraries
# of its own folder and of folders before it; anything else is reported and
# fails the check.
#   scripts/check-layout.sh [tree]   (default: this checkout)
set -euo pipefail

tree=${1:-$(dirname "$0")/..}
cd "$tree/src"

bands=$(sed -n 's/^add_subdirectory(\([A-Za-z0-9_]*\))$/\1/p' CMakeLists.txt)
if [[ -z $bands ]]; then
    echo "check-layout: no folders listed in $tree/src/CMakeLists.txt" >&2
    exit 1
fi

# Every file under src/, the include lines with the custom-widget headers
# that uic turns into includes, and the library lists, read by one awk.
{
    echo "$bands" | sed 's/^/band /'
    find . -type f | sed 's|^\./|file |'
    grep -rHE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^"]+"|<header>[^<]+</header>' \
        --include='*.h' --include='*.cpp' --include='*.ui' . | sed 's|^\./|include |'
    find . -name CMakeLists.txt | sed 's|^\./||' | while read -r list; do
        sed "s|^|cmake $list:|" "$list"
    done
} | awk '
function folder(path) { return index(path, "/") ? substr(path, 1, index(path, "/") - 1) : "" }
function dir(path) { sub(/\/[^\/]*$/, "", path); return path }
function fail(text) { print "check-layout: " text > "/dev/stderr"; failures++ }
$1 == "band" { rank[$2] = bands++; next }
$1 == "file" { exists[substr($0, 6)] = 1; next }
$1 == "include" {
    line = substr($0, 9)
    file = substr(line, 1, index(line, ":") - 1)
    text = substr(line, index(line, ":") + 1)
    if (match(text, /"[^"]+"/)) header = substr(text, RSTART + 1, RLENGTH - 2)
    else if (match(text, /<header>[^<]+</)) header = substr(text, RSTART + 8, RLENGTH - 9)
    else next
    # A header beside the including file is found first and stays in its folder.
    if (file !~ /\.ui$/ && ((dir(file) "/" header) in exists)) next
    from = folder(file); to = folder(header)
    if ((from in rank) && (to in rank) && rank[to] > rank[from])
        fail(file " includes " header ", but " to "/ comes after " from "/")
    next
}
$1 ~ /^cmake/ {
    list = substr($0, 7)
    path = substr(list, 1, index(list, ":") - 1)
    text = substr(list, index(list, ":") + 1)
    if (match(text, /^(cnc_add_library|target_link_libraries)\([A-Za-z0-9_-]+/)) {
        current[path] = substr(text, index(text, "(") + 1, RLENGTH - index(text, "("))
        if (text ~ /^cnc_add_library/) home[current[path]] = folder(path)
    }
    while (match(text, /cnc::[A-Za-z0-9_]+/)) {
        links[++nlinks] = path SUBSEP current[path] SUBSEP substr(text, RSTART + 5, RLENGTH - 5)
        text = substr(text, RSTART + RLENGTH)
    }
}
END {
    for (i = 1; i <= nlinks; i++) {
        split(links[i], part, SUBSEP)
        from = folder(part[1]); to = home[part[3]]
        if ((from in rank) && (to in rank) && rank[to] > rank[from])
            fail(part[2] " (" from "/) links " part[3] ", but " to "/ comes after " from "/")
    }
    if (failures) {
        print "check-layout: " failures " against the band order of src/CMakeLists.txt" > "/dev/stderr"
        exit 1
    }
}'

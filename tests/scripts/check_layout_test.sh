#!/usr/bin/env bash
# The layout check passes on this tree and fails on copies of it with an
# include or a library link planted against the band order.
set -euo pipefail
top=$(cd "$(dirname "$0")/../.." && pwd)
check=$top/scripts/check-layout.sh
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

"$check" "$top"

expect_failure() {
    local name=$1 expected=$2
    if "$check" "$work/$name" 2> "$work/$name.log"; then
        echo "FAIL: $name passed the layout check" >&2
        exit 1
    fi
    if ! grep -qF "$expected" "$work/$name.log"; then
        echo "FAIL: $name: expected \"$expected\" in:" >&2
        cat "$work/$name.log" >&2
        exit 1
    fi
}

plant() {
    mkdir -p "$work/$1"
    cp -r "$top/src" "$work/$1/src"
}

plant include
sed -i '1i #include "app/application.h"' "$work/include/src/util/attribute.h"
expect_failure include 'util/attribute.h includes app/application.h, but app/ comes after util/'

plant form
printf '<ui><customwidgets><customwidget><header>tasks/taskprogram.h</header></customwidget></customwidgets></ui>\n' \
    > "$work/form/src/gui/planted.ui"
expect_failure form 'gui/planted.ui includes tasks/taskprogram.h, but tasks/ comes after gui/'

plant link
sed -i 's|^        cnc::util$|        cnc::util\n        cnc::ui_panels|' "$work/link/src/logger/CMakeLists.txt"
expect_failure link 'logger (logger/) links ui_panels, but ui/ comes after logger/'

echo "check-layout: passes on the tree, fails on each planted include and link"

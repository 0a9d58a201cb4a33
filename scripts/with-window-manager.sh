#!/usr/bin/env bash
# Runs a command on the X display in $DISPLAY under a window manager
# (openbox), started before it and ended after it; the command's exit status
# is the script's. For the suites whose windows must hold up under one.
#   scripts/with-window-manager.sh command [argument...]
set -euo pipefail

if ! command -v openbox >/dev/null; then
    echo "with-window-manager: openbox is missing; scripts/setup-debian.sh installs it" >&2
    exit 1
fi

# openbox runs its start-up command once it manages the screen.
ready=$(mktemp -u)
openbox --sm-disable --startup "touch $ready" 2>/dev/null &
manager=$!
trap 'kill $manager 2>/dev/null || true; wait $manager 2>/dev/null || true; rm -f "$ready"' EXIT
for _ in $(seq 1 600); do
    [[ -e $ready ]] && break
    if ! kill -0 $manager 2>/dev/null; then
        echo "with-window-manager: openbox ended before it managed the screen" >&2
        exit 1
    fi
    sleep 0.1
done
if [[ ! -e $ready ]]; then
    echo "with-window-manager: openbox did not manage the screen within a minute" >&2
    exit 1
fi
"$@"

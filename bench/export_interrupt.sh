#!/usr/bin/env bash
# How soon tolvane-export stops after a signal (SIGTERM by default: what a
# closed terminal or a service manager sends; --signal INT is Ctrl+C) at
# points spread over a run on a long capture: while it reads and decodes the
# image, while it looks for page breaks, and while it writes; with --ocr the
# run is mostly recognition, which must stop as soon. Each line gives the time
# into the run, the time from the signal to the exit, and the exit status
# (130: interrupted; 0: the run had already ended). An interrupted run must
# leave no file behind.
#
#   bench/export_interrupt.sh [--ocr] [--signal TERM|INT] IMAGE [binary]
#   (default binary: build/release/tolvane-export)
set -euo pipefail
cd "$(dirname "$0")/.."

extra=()
signal=TERM
while [ $# -gt 0 ]; do
    case "$1" in
        --ocr) extra+=(--ocr); shift ;;
        --signal) signal=$2; shift 2 ;;
        *) break ;;
    esac
done
# A background job of a script ignores SIGINT unless job control is on, and
# SDL leaves an ignored signal ignored.
[ "$signal" = INT ] && set -m

image=$(realpath "$1")
binary=$(realpath "${2:-build/release/tolvane-export}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

milliseconds() { echo $(($(date +%s%N) / 1000000)); }

start=$(milliseconds)
"$binary" "$image" "${extra[@]}" -o "$work/whole.pdf" --quiet
whole=$(($(milliseconds) - start))
rm -f "$work/whole.pdf"
echo "whole run: $whole ms"

worst=0
for percent in 5 15 25 35 45 55 65 75 85 95; do
    delay_ms=$((whole * percent / 100))
    "$binary" "$image" "${extra[@]}" -o "$work/out.pdf" --quiet &
    pid=$!
    sleep "$(awk -v ms="$delay_ms" 'BEGIN { printf "%.3f", ms / 1000 }')"
    signalled=$(milliseconds)
    kill -"$signal" "$pid" 2>/dev/null || true
    status=0
    wait "$pid" || status=$?
    stopped=$(($(milliseconds) - signalled))
    left=0
    [ "$status" -eq 0 ] || left=$(find "$work" -mindepth 1 | wc -l)
    printf '%5d ms into the run: stopped %4d ms after the signal, exit %d, files left %d\n' \
        "$delay_ms" "$stopped" "$status" "$left"
    rm -f "$work"/*
    if [ "$status" -eq 130 ] && [ "$stopped" -gt "$worst" ]; then worst=$stopped; fi
done
echo "worst stop after the signal: $worst ms"

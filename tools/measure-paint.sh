#!/bin/sh
# Instructions per paint of each tab, counted by callgrind: steady on a busy machine, where CPU
# times of the paint benchmark vary by half. Each case is painted three times; the third paint is
# reported (the first builds the pictures kept for the display scale).
#   tools/measure-paint.sh build/dorva_paint_bench ['PaintTab2x']
set -eu
bench=$1
filter=${2:-PaintTab}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" --dump-after='juce::Image::getPixelAt*' \
    "$bench" --benchmark_filter="$filter" --benchmark_min_time=0 --benchmark_repetitions=3 \
    --benchmark_report_aggregates_only=true >"$out/log" 2>&1
names=$(grep -o '^PaintTab[0-9a-z]*/[0-9]*_median' "$out/log" | sed 's/_median//')
n=0
for name in $names; do
    n=$((n + 3))
    ir=$(sed -n 's/^summary: //p' "$out/cg.$n")
    echo "$name $ir" | awk '{ printf "%-14s %8.1f M instructions\n", $1, $2 / 1e6 }'
done

#!/bin/sh
# SPDX-License-Identifier: MIT
# Runs a fuzzer for a fixed time, starting from the kept corpus. New inputs
# go to a scratch folder, so the kept corpus does not change; to keep what
# a run found, merge it:  FUZZER -merge=1 CORPUS SCRATCH
#   run_fuzzer.sh FUZZER CORPUS DICTIONARY SECONDS
set -eu
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$1" -max_total_time="$4" -max_len=2048 -dict="$3" -print_final_stats=1 "$scratch" "$2"

#!/bin/sh
# SPDX-License-Identifier: MIT
# The manual page renders without a single groff warning and has the
# sections a user looks for.
set -eu
page=$1
warnings=$(groff -man -ww -z "$page" 2>&1) || { echo "groff failed: $warnings"; exit 1; }
[ -z "$warnings" ] || { echo "groff warns:"; echo "$warnings"; exit 1; }
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" EXAMPLES NOTES "SEE ALSO"; do
  grep -qx ".SH $section" "$page" || { echo "no section $section"; exit 1; }
done

#!/usr/bin/env bash
# Build the package and run R CMD check on the tarball, testthat suite included.
# Fails when the check reports an ERROR or a WARNING.
set -u
cd "$(dirname "$0")/.."
rm -rf lorvex.Rcheck lorvex_*.tar.gz
R CMD build --no-manual . || exit 1
export _R_CHECK_CRAN_INCOMING_REMOTE_=false _R_CHECK_FUTURE_FILE_TIMESTAMPS_=false _R_CHECK_SYSTEM_CLOCK_=0
R CMD check --as-cran --no-manual lorvex_*.tar.gz
status=$?
if grep -q "^Status:.*WARNING" lorvex.Rcheck/00check.log 2>/dev/null; then status=1; fi
exit $status

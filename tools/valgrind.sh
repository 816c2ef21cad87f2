#!/usr/bin/env bash
# Run the testthat suite under valgrind's memcheck against an ordinary -O2 -g
# build of lorvex in a temporary library. Too slow for CI: run it by hand.
#
# Fails when memcheck reports an error (invalid read or write, use of an
# uninitialised value, bad free), when a block allocated from lorvex code is
# definitely lost, or when a test fails. R's own leaks are not counted.
#
# Usage: tools/valgrind.sh [test filter regex] [log file]
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
filter=${1:-}
work=$(mktemp -d "${TMPDIR:-/tmp}/lorvex-vg.XXXXXX")
trap 'rm -rf "$work"' EXIT
log=${2:-$work/valgrind.log}

mkdir -p "$work/pkg" "$work/lib"
tar -C "$root" --exclude=.git --exclude='*.Rcheck' --exclude='*.tar.gz' \
    --exclude='src/*.o' --exclude='src/core/*.o' --exclude='src/*.so' -cf - . | tar -C "$work/pkg" -xf -
# -O2 keeps the run bearable; -g gives line numbers in the reports.
printf 'CXX17FLAGS = -g -O2\nCXXFLAGS = -g -O2\nCFLAGS = -g -O2\n' > "$work/Makevars"
if ! R_MAKEVARS_USER="$work/Makevars" R CMD INSTALL --preclean -l "$work/lib" "$work/pkg" \
     > "$work/install.log" 2>&1; then
  cat "$work/install.log"; echo "valgrind.sh: build failed"; exit 1
fi

cat > "$work/run.R" <<'EOF'
args <- commandArgs(trailingOnly = TRUE)
.libPaths(c(args[1], .libPaths()))
library(testthat)
filter <- if (length(args) >= 3 && nzchar(args[3])) args[3] else NULL
res <- test_dir(args[2], package = "lorvex", load_package = "installed", filter = filter,
                reporter = CheckReporter$new(), stop_on_failure = FALSE)
df <- as.data.frame(res)
quit(status = if (any(df$failed > 0 | df$error)) 1 else 0)
EOF

cd "$work/pkg/tests" || exit 2
started=$(date +%s)
R --vanilla --slave \
  -d "valgrind --tool=memcheck --error-exitcode=101 --leak-check=full --errors-for-leak-kinds=none --show-leak-kinds=definite --num-callers=30" \
  -f "$work/run.R" --args "$work/lib" "$work/pkg/tests/testthat" "$filter" > "$log" 2>&1
status=$?
cd "$root"
echo "valgrind run took $(( $(date +%s) - started )) s"

summary=$(grep -E '\[ FAIL [0-9]+ \| WARN [0-9]+ \| SKIP [0-9]+ \| PASS [0-9]+ \]' "$log" | tail -1)
errors=$(grep -E '== ERROR SUMMARY:' "$log" | tail -1)
# A definitely lost record whose allocation stack passes through lorvex.so.
lorvex_leaks=$(awk '/definitely lost in loss record/ {rec = 1; hit = 0; next}
                    rec && /lorvex\.so/ {hit = 1}
                    rec && /^==[0-9]+== *$/ {if (hit) n++; rec = 0}
                    END {print n + 0}' "$log")
echo "tests: ${summary:-no summary}"
echo "memcheck: ${errors:-no error summary}"
echo "definitely lost blocks allocated in lorvex: $lorvex_leaks"
if [ "$status" -eq 101 ]; then
  grep -nE -B2 -A25 'Invalid (read|write)|uninitialised|Invalid free|Mismatched free' "$log" | head -150
  echo "valgrind.sh: memcheck reported errors"; exit 1
fi
if [ "$lorvex_leaks" -gt 0 ]; then echo "valgrind.sh: leaks from lorvex"; exit 1; fi
if [ -z "$summary" ] || [ "$status" -ne 0 ]; then
  tail -40 "$log"; echo "valgrind.sh: the suite failed (status $status)"; exit 1
fi
echo "valgrind.sh: clean"

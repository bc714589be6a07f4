#!/bin/bash
# The README's GNU parallel command for one machine, interrupted part way and
# run again: the second run completes the batch, every plate is aligned and
# logged once, and no half-written file is left behind.
#
#   parallel_test.sh ZORVANE_ALIGN SOURCE_DIR
#
# Exits 77 (skipped) when GNU parallel is missing.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: parallel_test.sh ZORVANE_ALIGN SOURCE_DIR" >&2; exit 2; }
align=$(realpath -- "$1")
src=$(realpath -- "$2")
command -v parallel >/dev/null || { echo "skipped: GNU parallel is missing" >&2; exit 77; }
parallel --version 2>/dev/null | grep -q 'GNU parallel' || { echo "skipped: parallel is not GNU parallel" >&2; exit 77; }

tmp=$(mktemp -d)
parallel_pid=""
cleanup() {
    status=$?
    set +e
    trap - INT TERM
    exec 3>&-
    if [ -n "$parallel_pid" ]; then
        kill -TERM "$parallel_pid" 2>/dev/null  # it stops its jobs by --termseq
        wait "$parallel_pid" 2>/dev/null
    fi
    if [ "$status" -ne 0 ]; then
        for f in "$tmp"/parallel-*.err; do
            [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }
        done
    fi
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

source "$(dirname "$0")/common.sh"
log_lines() { cat "$out"/logs/*.jsonl 2>/dev/null | wc -l; }

mkdir -p "$tmp/in"
for k in 1 2 3 4 5 6; do
    cp "$src/Example/shifted.bmp" "$tmp/in/plate-$k.bmp"
    echo "$tmp/in/plate-$k.bmp" >>"$tmp/plates.txt"
done
out="$tmp/out"
mkdir -p "$out/aligned" "$out/logs"
export PARALLEL_HOME="$tmp/parallel-home"

# The command as the README gives it for one machine: two plates a job, each
# job its own log; --termseq leaves an interrupted job time to remove the file
# it is writing.
recipe=(parallel --will-cite -j 2 -n 2 --joblog "$out/jobs.log" --resume --termseq "TERM,5000,KILL,25"
    "$align" --json -q --skip-done --log "$out/logs/job-{#}.jsonl" -o "$out/aligned" --previews "$out/previews" {})

# First run: the list arrives through a pipe that delivers four plates and
# then stalls, so that the third job cannot start before the interruption,
# however fast or slow the machine.
mkfifo "$tmp/list"
start=$EPOCHREALTIME
"${recipe[@]}" <"$tmp/list" >/dev/null 2>"$tmp/parallel-1.err" &
parallel_pid=$!
exec 3>"$tmp/list"
head -n 4 "$tmp/plates.txt" >&3
for _ in $(seq 1200); do
    [ "$(log_lines)" -ge 1 ] && break
    kill -0 "$parallel_pid" 2>/dev/null || fail "parallel ended before any plate was logged"
    sleep 0.05
done
[ "$(log_lines)" -ge 1 ] || fail "no plate logged after 60 s"
kill -INT "$parallel_pid"
status=0
wait "$parallel_pid" || status=$?
parallel_pid=""
exec 3>&-
echo "parallel_test: interrupted run $(seconds_since "$start") s, $(log_lines) of 6 plates done" >&2
[ "$status" -ne 0 ] || fail "the interrupted parallel exited 0"
for k in 5 6; do
    [ ! -e "$out/aligned/plate-$k.bmp" ] || fail "plate-$k.bmp was aligned before its job could start"
done
stray=$(find "$out/aligned" -mindepth 1 ! -regex '.*/plate-[1-4]\.bmp')
[ -z "$stray" ] || fail "the interruption left $stray"

# Second run: the same command over the whole list completes the batch.
start=$EPOCHREALTIME
timeout 300 "${recipe[@]}" <"$tmp/plates.txt" >/dev/null 2>"$tmp/parallel-2.err" &
parallel_pid=$!
status=0
wait "$parallel_pid" || status=$?
parallel_pid=""
echo "parallel_test: resumed run $(seconds_since "$start") s" >&2
[ "$status" -eq 0 ] || fail "the resumed parallel exited $status"

stray=$(find "$out/aligned" -mindepth 1 ! -regex '.*/plate-[1-6]\.bmp')
[ -z "$stray" ] || fail "left in aligned/: $stray"
stray=$(find "$out/previews" -mindepth 1 \( -name '.*' -o ! -name '*.png' \))
[ -z "$stray" ] || fail "left in previews/: $stray"
for k in 1 2 3 4 5 6; do
    # The plates are copies of one picture: a short or damaged output differs from the others.
    cmp -s "$out/aligned/plate-1.bmp" "$out/aligned/plate-$k.bmp" || fail "plate-$k.bmp differs from plate-1.bmp"
    n=$(cat "$out"/logs/*.jsonl | grep -cE "\"input\": *\"[^\"]*/plate-$k\.bmp\"") || true
    [ "$n" -eq 1 ] || fail "plate-$k.bmp is in the logs $n times"
done
[ "$(log_lines)" -eq 6 ] || fail "$(log_lines) log lines, not 6"
! grep -H '"error"' "$out"/logs/*.jsonl >&2 || fail "the logs above record an error"
# Killed jobs are not in the job log: it ends with each job once, each succeeded.
jobs_ok=$(awk -F'\t' 'NR > 1 && $7 == 0 && $8 == 0 { ok[$1] = 1 } END { print length(ok) }' "$out/jobs.log")
[ "$jobs_ok" -eq 3 ] || fail "the job log holds $jobs_ok successful jobs, not 3"
[ "$(awk 'END { print NR - 1 }' "$out/jobs.log")" -eq 3 ] || fail "the job log records a job twice"

"$align" --report "$out/report" --from "$out"/logs/*.jsonl >/dev/null 2>"$tmp/report.err" \
    || fail "--report exited $?: $(cat "$tmp/report.err")"
for k in 1 2 3 4 5 6; do
    grep -q "plate-$k\.bmp" "$out/report/index.html" || fail "the report does not mention plate-$k.bmp"
done
echo "parallel_test: passed" >&2

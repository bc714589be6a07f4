#!/bin/bash
# scripts/slurm-align.sh on a real one-node Slurm cluster brought up under a
# temporary folder: munged, slurmctld and slurmd on free ports, every file of
# theirs in that folder. Six plates as an array of three tasks; the same
# submission again, which must find everything done; a broken plate, whose
# task must fail --wait while the report is still built.
#
#   slurm_test.sh ZORVANE_ALIGN SOURCE_DIR
#
# Needs root (slurmd runs jobs as their user) and the slurm-wlm and munge
# packages; exits 77 (skipped) without them. Prints the bring-up's and the
# runs' durations on standard error.
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: slurm_test.sh ZORVANE_ALIGN SOURCE_DIR" >&2; exit 2; }
align=$(realpath -- "$1")
src=$(realpath -- "$2")

if [ "$EUID" -ne 0 ]; then
    echo "skipped: a one-node cluster needs root" >&2
    exit 77
fi
for program in munged munge slurmctld slurmd sbatch sinfo squeue scancel; do
    command -v "$program" >/dev/null || { echo "skipped: $program is missing (slurm-wlm, munge)" >&2; exit 77; }
done

tmp=$(mktemp -d)
munged_pid="" slurmctld_pid="" slurmd_pid="" submit_pid=""

stop() {  # pid name: TERM, then KILL if it lingers
    [ -n "$1" ] || return 0
    kill -TERM "$1" 2>/dev/null || return 0
    for _ in $(seq 100); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$1" 2>/dev/null; then
        echo "$2 ignored SIGTERM; killing it" >&2
        kill -KILL "$1" 2>/dev/null
    fi
    wait "$1" 2>/dev/null
}
cleanup() {
    status=$?
    set +e
    trap - INT TERM
    if [ -n "$submit_pid" ]; then
        kill -TERM "$submit_pid" 2>/dev/null
        wait "$submit_pid" 2>/dev/null
    fi
    # Jobs still running would outlive slurmd: cancel them while the controller listens.
    if [ -n "$slurmctld_pid" ] && kill -0 "$slurmctld_pid" 2>/dev/null; then
        jobs_left=$(squeue -h -o %i 2>/dev/null)
        if [ -n "$jobs_left" ]; then
            # shellcheck disable=SC2086
            scancel $jobs_left
            for _ in $(seq 60); do
                [ -z "$(squeue -h -o %i 2>/dev/null)" ] && break
                sleep 0.5
            done
        fi
    fi
    if [ "$status" -ne 0 ]; then
        for log in "$tmp"/slurm/*.log "$tmp"/munge/munged.log "$tmp"/out/slurm/*.out "$tmp"/bad/slurm/*.out; do
            [ -f "$log" ] || continue
            echo "--- $log" >&2
            tail -n 20 "$log" >&2
        done
    fi
    stop "$slurmd_pid" slurmd
    stop "$slurmctld_pid" slurmctld
    stop "$munged_pid" munged
    rm -rf "$tmp"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

source "$(dirname "$0")/common.sh"

free_port() {  # a random high port nothing listens on
    local port
    while :; do
        port=$((20000 + RANDOM % 40000))
        (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null || { echo "$port"; return; }
    done
}
until_true() {  # tries pid what command...: polls for 60 s while pid lives
    local pid=$1 what=$2
    shift 2
    for _ in $(seq 300); do
        "$@" && return 0
        kill -0 "$pid" 2>/dev/null || fail "$what exited while starting"
        sleep 0.2
    done
    fail "$what not ready after 60 s"
}

start=$EPOCHREALTIME
mkdir -p "$tmp/munge" "$tmp/slurm/state" "$tmp/slurm/spool"
# munged insists on a private key and on owning its folders (--force lets it
# live under /tmp, which others may write).
chmod 0755 "$tmp"
chmod 0711 "$tmp/munge"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$tmp/munge/munge.key"
socket="$tmp/munge/munge.socket"
munged --foreground --force --socket="$socket" --key-file="$tmp/munge/munge.key" \
    --log-file="$tmp/munge/munged.log" --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/munged.seed" \
    </dev/null >"$tmp/munge/munged.out" 2>&1 &
munged_pid=$!
# shellcheck disable=SC2016  # expanded by eval, on every try
until_true "$munged_pid" munged eval 'munge -S "$socket" -n </dev/null >/dev/null 2>&1'

export SLURM_CONF="$tmp/slurm/slurm.conf"
cat >"$SLURM_CONF" <<EOF
ClusterName=zorvane-test
SlurmctldHost=localhost
SlurmctldPort=$(free_port)
SlurmdPort=$(free_port)
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$tmp/slurm/state
SlurmdSpoolDir=$tmp/slurm/spool
SlurmctldPidFile=$tmp/slurm/slurmctld.pid
SlurmdPidFile=$tmp/slurm/slurmd.pid
SlurmctldLogFile=$tmp/slurm/slurmctld.log
SlurmdLogFile=$tmp/slurm/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
MailProg=/bin/true
ReturnToService=2
NodeName=localhost NodeHostname=localhost CPUs=2 RealMemory=1000 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
# In the foreground, so that their ids are known at once and they stay this script's children.
slurmctld -D -f "$SLURM_CONF" </dev/null >"$tmp/slurm/slurmctld.out" 2>&1 &
slurmctld_pid=$!
until_true "$slurmctld_pid" slurmctld eval 'sinfo -h >/dev/null 2>&1'
slurmd -D -f "$SLURM_CONF" -N localhost </dev/null >"$tmp/slurm/slurmd.out" 2>&1 &
slurmd_pid=$!
# shellcheck disable=SC2016
until_true "$slurmd_pid" slurmd eval '[ "$(sinfo -h -o %T 2>/dev/null)" = idle ]'
echo "slurm_test: bring-up $(seconds_since "$start") s" >&2

mkdir -p "$tmp/in"
for k in 1 2 3 4 5 6; do
    cp "$src/Example/shifted.bmp" "$tmp/in/plate-$k.bmp"
done
slurm_align=(timeout 120 bash "$src/scripts/slurm-align.sh" --align "$align" --cpus 1 --mem 300 --wait)
submission=("${slurm_align[@]}" -o "$tmp/out" --tasks 3 "$tmp"/in/plate-*.bmp)
# In the background: a signal then reaches this script's trap at once, not after sbatch --wait.
submit() {
    local status=0
    "$@" >"$tmp/ids" &
    submit_pid=$!
    wait "$submit_pid" || status=$?
    submit_pid=""
    return "$status"
}

start=$EPOCHREALTIME
submit "${submission[@]}" || fail "slurm-align.sh --wait exited $?"
echo "slurm_test: run $(seconds_since "$start") s" >&2
read -r array_id report_id <"$tmp/ids"
[ -n "$report_id" ] || fail "slurm-align.sh printed no job ids"

logs=("$tmp"/out/logs/*.jsonl)
[ ${#logs[@]} -eq 3 ] || fail "${#logs[@]} task logs, not 3"
lines=$(cat "${logs[@]}" | wc -l)
[ "$lines" -eq 6 ] || fail "$lines log lines, not 6"
! grep -l '"error"' "${logs[@]}" >&2 || fail "the logs above record an error"
for k in 1 2 3 4 5 6; do
    [ -s "$tmp/out/aligned/plate-$k.bmp" ] || fail "no output for plate-$k.bmp"
    n=$(cat "${logs[@]}" | grep -cE "\"input\": *\"[^\"]*/plate-$k\.bmp\"") || true
    [ "$n" -eq 1 ] || fail "plate-$k.bmp is in the logs $n times"
    grep -q "plate-$k\.bmp" "$tmp/out/report/index.html" || fail "the report does not mention plate-$k.bmp"
done
outputs=$(find "$tmp/out/aligned" -type f | wc -l)
[ "$outputs" -eq 6 ] || fail "$outputs files in aligned/, not 6"
previews=$(find "$tmp/out/previews" -name '*.png' | wc -l)
[ "$previews" -eq 72 ] || fail "$previews previews for 6 inputs"

# The same submission again resumes: nothing left to do, nothing written twice.
before=$(stat -c '%n %i %.9Y' "$tmp"/out/aligned/*)
start=$EPOCHREALTIME
submit "${submission[@]}" || fail "resubmitting exited $?"
echo "slurm_test: resubmission $(seconds_since "$start") s" >&2
lines=$(cat "$tmp"/out/logs/*.jsonl | wc -l)
[ "$lines" -eq 6 ] || fail "$lines log lines after resubmitting, not 6"
[ "$(stat -c '%n %i %.9Y' "$tmp"/out/aligned/*)" = "$before" ] || fail "resubmitting wrote the outputs again"

# A task whose input fails makes --wait fail; the report is built all the same.
head -c 1000 "$src/Example/shifted.bmp" >"$tmp/in/broken.bmp"
start=$EPOCHREALTIME
status=0
submit "${slurm_align[@]}" -o "$tmp/bad" --tasks 2 "$tmp/in/broken.bmp" "$tmp/in/plate-1.bmp" 2>"$tmp/bad.err" \
    || status=$?
echo "slurm_test: run with a failing task $(seconds_since "$start") s" >&2
[ "$status" -eq 1 ] || fail "slurm-align.sh --wait exited $status with a broken input, not 1"
grep -q 'task 0 exited 1' "$tmp/bad.err" || fail "no word of the failed task: $(cat "$tmp/bad.err")"
! grep -q 'task 1 exited' "$tmp/bad.err" || fail "the good task reported as failed: $(cat "$tmp/bad.err")"
for name in broken plate-1; do
    grep -q "$name\.bmp" "$tmp/bad/report/index.html" || fail "the report does not mention $name.bmp"
done
echo "slurm_test: passed (jobs $array_id, $report_id)" >&2

#!/bin/bash
# Aligns a collection on a Slurm cluster: a job array whose tasks each run
# zorvane-align on a chunk of the inputs, then a job that builds the report
# from the tasks' logs once the array is over.
#
#   scripts/slurm-align.sh [options] -o OUT [--list FILE] [INPUT...] [-- ALIGN_OPTION...]
#
# Inputs come from --list FILE (one path a line, blank lines ignored; - for
# standard input) and from the arguments. Everything after -- is passed on to
# zorvane-align (--plate, --model affine...). OUT, on a folder every node
# sees, receives:
#   OUT/aligned/         the aligned pictures
#   OUT/previews/        their previews
#   OUT/logs/task-K.jsonl  the JSON lines of task K
#   OUT/slurm/           the tasks' and the report job's output, the input
#                        lists, each task's exit status
#   OUT/report/index.html
# Submitting the same command again, once the last submission's jobs are over,
# resumes: each task skips the inputs its log records as done (zorvane-align
# --skip-done), so keep the list and --tasks the same. Interrupting --wait
# leaves the jobs running (scancel stops them). Exit status: 0 submitted (with
# --wait: every task and the report succeeded), 1 a submission, a task or the
# report failed, 2 usage.
set -euo pipefail

usage() {
    cat <<'EOF'
usage: slurm-align.sh [options] -o OUT [--list FILE] [INPUT...] [-- ALIGN_OPTION...]

Submits the inputs as a Slurm job array, a chunk of inputs per task, and a
report job that runs after the array. Results go under OUT: aligned/,
previews/, logs/task-K.jsonl, slurm/ (job output), report/index.html.
Submitting the same command again (same inputs, same --tasks) once its jobs
are over resumes where the last run stopped.

  -o, --out OUT        output folder (created when missing; on a shared file system)
  -l, --list FILE      read inputs from FILE, one path a line (- for standard input)
  -t, --tasks T        array tasks (default: one per 50 inputs, rounded up)
  -p, --partition P    Slurm partition
      --mem M          memory per task, as sbatch takes it (e.g. 2G)
  -c, --cpus N         CPUs per task (default 2: the two searched channels run side by side)
      --time T         time limit per task, as sbatch takes it
      --sbatch ARG     extra sbatch argument for both jobs (repeatable)
      --align PATH     zorvane-align to run (default: $ZORVANE_ALIGN, else zorvane-align on PATH)
  -w, --wait           wait for the report; exit 1 when a task or the report failed
  -h, --help           this help

Prints the array's and the report job's ids on standard output.
Options after -- go to zorvane-align, e.g. -- --plate --model affine.
EOF
}

die_usage() {
    echo "slurm-align.sh: $*" >&2
    echo "Try 'slurm-align.sh --help'." >&2
    exit 2
}

out="" tasks="" partition="" mem="" cpus=2 time_limit="" wait=0
align="${ZORVANE_ALIGN:-zorvane-align}"
lists=() inputs=() extra_sbatch=() align_options=()
need() { [ $# -ge 2 ] || die_usage "$1 needs a value"; }
while [ $# -gt 0 ]; do
    case "$1" in
    -h | --help) usage; exit 0 ;;
    -o | --out) need "$@"; out=$2; shift 2 ;;
    -l | --list) need "$@"; lists+=("$2"); shift 2 ;;
    -t | --tasks) need "$@"; tasks=$2; shift 2 ;;
    -p | --partition) need "$@"; partition=$2; shift 2 ;;
    --mem) need "$@"; mem=$2; shift 2 ;;
    -c | --cpus) need "$@"; cpus=$2; shift 2 ;;
    --time) need "$@"; time_limit=$2; shift 2 ;;
    --sbatch) need "$@"; extra_sbatch+=("$2"); shift 2 ;;
    --align) need "$@"; align=$2; shift 2 ;;
    -w | --wait) wait=1; shift ;;
    --) shift; align_options=("$@"); break ;;
    -?*) die_usage "unknown option $1" ;;
    *) inputs+=("$1"); shift ;;
    esac
done

[ -n "$out" ] || die_usage "no output folder (-o OUT)"
positive='^[1-9][0-9]*$'
[ -z "$tasks" ] || [[ $tasks =~ $positive ]] || die_usage "--tasks wants a positive integer, not '$tasks'"
[[ $cpus =~ $positive ]] || die_usage "--cpus wants a positive integer, not '$cpus'"
command -v sbatch >/dev/null || { echo "slurm-align.sh: sbatch not found (Slurm's client commands)" >&2; exit 1; }
align_path=$(type -P -- "$align") || die_usage "zorvane-align not found: '$align' (--align or ZORVANE_ALIGN)"
# The tasks run it on other nodes, where PATH may differ: they get the full path.
[[ $align_path == /* ]] || align_path=$(realpath -s -- "$align_path")

for list in "${lists[@]}"; do
    if [ "$list" = - ]; then
        mapfile -t -O "${#inputs[@]}" inputs
    else
        [ -r "$list" ] || die_usage "cannot read the list $list"
        mapfile -t -O "${#inputs[@]}" inputs <"$list"
    fi
done
files=()
for f in "${inputs[@]}"; do
    f=${f%$'\r'}
    [ -n "$f" ] || continue
    [ -f "$f" ] || die_usage "not a file: $f"
    # Absolute, so that the logs name each input alike on every run and node.
    [[ $f == /* ]] || f="$PWD/${f#./}"
    files+=("$f")
done
n=${#files[@]}
[ "$n" -gt 0 ] || die_usage "no inputs"
# Outputs are named after the inputs: two inputs of one name would write one file.
dup=$(printf '%s\n' "${files[@]}" | sed 's|.*/||; s|\.[^.]*$||' | sort | uniq -d | head -n 3)
[ -z "$dup" ] || die_usage "several inputs named $(echo "$dup" | tr '\n' ' ')(their outputs would collide)"

[ -n "$tasks" ] || tasks=$(((n + 49) / 50))
[ "$tasks" -le "$n" ] || tasks=$n

mkdir -p "$out"
out=$(realpath -- "$out")
mkdir -p "$out/aligned" "$out/previews" "$out/logs" "$out/slurm"
# A list per submission: tasks of an earlier submission still pending keep theirs.
list_file=$(mktemp "$out/slurm/inputs.XXXXXX")
printf '%s\n' "${files[@]}" >"$list_file"

common=(--parsable --chdir="$out")
[ -z "$partition" ] || common+=(--partition="$partition")
[ -z "$mem" ] || common+=(--mem="$mem")
[ -z "$time_limit" ] || common+=(--time="$time_limit")
common+=("${extra_sbatch[@]}")

# Shell-quoted for the job scripts: one word, and a list (nothing when empty).
q() { printf '%q' "$1"; }
qs() { [ $# -eq 0 ] || printf '%q ' "$@"; }

# Task K takes inputs [K*n/T, (K+1)*n/T) of the list: chunks differ by one at most.
array_id=$(sbatch "${common[@]}" --job-name=zorvane-align --array="0-$((tasks - 1))" --cpus-per-task="$cpus" \
    --output="$out/slurm/task-%A_%a.out" <<EOF
#!/bin/bash
set -uo pipefail
k=\$SLURM_ARRAY_TASK_ID
first=\$((k * $n / $tasks + 1)) last=\$(((k + 1) * $n / $tasks))
mapfile -t chunk < <(sed -n "\${first},\${last}p" $(q "$list_file"))
$(q "$align_path") --json -q --skip-done --log $(q "$out/logs")/task-\$k.jsonl -o $(q "$out/aligned") \\
    --previews $(q "$out/previews") $(qs "${align_options[@]}")"\${chunk[@]}"
status=\$?
echo \$status >$(q "$out/slurm")/status-\${SLURM_ARRAY_JOB_ID}_\$k
exit \$status
EOF
) || { echo "slurm-align.sh: submitting the array failed" >&2; exit 1; }
array_id=${array_id%%;*}

submit_report=(sbatch "${common[@]}" --job-name=zorvane-report --dependency="afterany:$array_id"
    --output="$out/slurm/report-%j.out")
[ "$wait" -eq 0 ] || submit_report+=(--wait)
report_script=$(cat <<EOF
#!/bin/bash
set -euo pipefail
shopt -s nullglob
logs=($(q "$out/logs")/*.jsonl)
[ \${#logs[@]} -gt 0 ] || { echo "no task wrote a log" >&2; exit 1; }
exec $(q "$align_path") --report $(q "$out/report") --from "\${logs[@]}"
EOF
)
echo "slurm-align.sh: $n inputs in $tasks tasks: array job $array_id; report in $out/report" >&2
if [ "$wait" -eq 0 ]; then
    report_id=$("${submit_report[@]}" <<<"$report_script") \
        || { echo "slurm-align.sh: submitting the report job failed" >&2; exit 1; }
    echo "$array_id ${report_id%%;*}"
    exit 0
fi

# sbatch --wait prints the id at submission and returns the job's exit status when it ends.
report_status=0
report_id=$("${submit_report[@]}" <<<"$report_script") || report_status=$?
report_id=${report_id%%;*}
[ -n "$report_id" ] || { echo "slurm-align.sh: submitting the report job failed" >&2; exit 1; }
echo "$array_id $report_id"
failed=0
for ((k = 0; k < tasks; k++)); do
    status_file="$out/slurm/status-${array_id}_$k"
    status=$(cat "$status_file" 2>/dev/null) || status="none (killed or never started)"
    if [ "$status" != 0 ]; then
        echo "slurm-align.sh: task $k exited $status: see $out/slurm/task-${array_id}_$k.out" >&2
        failed=1
    fi
done
if [ "$report_status" -ne 0 ]; then
    echo "slurm-align.sh: the report job failed: see $out/slurm/report-$report_id.out" >&2
    failed=1
fi
[ "$failed" -eq 0 ] && echo "slurm-align.sh: done: $out/report/index.html" >&2
exit "$failed"

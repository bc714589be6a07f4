# Sourced by the batch engines' tests: a failure that says why, and elapsed time.
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
seconds_since() { awk -v a="$1" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }'; }

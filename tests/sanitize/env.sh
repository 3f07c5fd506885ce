# Run-time settings for the sanitizer build; sourced by scripts/test (and
# usable by hand: `. tests/sanitize/env.sh` before running a test binary).
# shellcheck shell=bash
_here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# Stop at the first report with a stack; look for use after return too. A
# report ends the process with a status of its own (86 AddressSanitizer and
# LeakSanitizer, 87 UndefinedBehaviorSanitizer), never 1, which the programs use
# for their own failures: a test that expects a status sees the difference.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1:exitcode=86"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:exitcode=87"
# Third-party libraries (SDL, X11) that keep process-lifetime allocations.
export LSAN_OPTIONS="suppressions=$_here/lsan.supp:print_suppressions=0"
unset _here

# Sourced by the check scripts: sets the array `fixtures` to the folders named on the command line,
# or else to every reference run under tests/e2e/goldens and every example town (each a folder
# holding Orvane/).
# shellcheck shell=bash
select_fixtures() {  # root [FIXTURE_DIR...]
  local root=$1 dir
  shift
  fixtures=()
  if [ $# -gt 0 ]; then
    fixtures=("$@")
    return
  fi
  for dir in "$root"/tests/e2e/goldens/*/ "$root"/examples/*/; do
    [ -d "$dir/Orvane" ] && fixtures+=("${dir%/}")
  done
  return 0
}

# Standard error of a run may hold the programs' warnings about their input, and nothing else.
only_warnings() {  # stderr_file
  ! grep -q -v -E '^orvane_(bas|itv): warning: ' "$1"
}

#!/bin/sh
# Runs orvane_bas and orvane_itv on one set of input files, each in a working directory of its own,
# and prints what a planner looks at first: the shares infected, hospitalized and dead, and the
# attack rates by age class, baseline against intervention.
#
# Usage: run_demo.sh [--simulations N] [--input-dir NAME] [--plot ORVANE_PLOT] ORVANE_BAS ORVANE_ITV INPUT_DIR OUTPUT_DIR
#   INPUT_DIR   holds pop.dat, baseline.txt and intervention.txt (for example examples/town/Orvane)
#   OUTPUT_DIR  receives baseline/ and intervention/, each with a copy of the inputs, the 17 report
#               files, and the program's standard output in stdout.txt
#   --simulations N  overrides the number of simulations of baseline.txt (in the copies only)
#   --input-dir NAME the directory, relative to the working directory, in which the programs look
#                    for their inputs (Orvane unless they were built otherwise)
#   --plot ORVANE_PLOT  also writes the tables and charts of both runs into OUTPUT_DIR/plots

usage="usage: run_demo.sh [--simulations N] [--input-dir NAME] [--plot ORVANE_PLOT] ORVANE_BAS ORVANE_ITV INPUT_DIR OUTPUT_DIR"
simulations=
plot=
inputs_name=Orvane
while [ "$#" -gt 4 ]; do
  case "$1" in
    --simulations)
      simulations=$2
      case "$simulations" in
        '' | *[!0-9]*) echo "run_demo.sh: --simulations needs a whole number" >&2; exit 1 ;;
      esac ;;
    --plot)
      plot=$2 ;;
    --input-dir)
      inputs_name=$2
      [ -n "$inputs_name" ] || { echo "run_demo.sh: --input-dir needs a name" >&2; exit 1; } ;;
    *) echo "$usage" >&2; exit 1 ;;
  esac
  shift 2
done
if [ "$#" -ne 4 ]; then
  echo "$usage" >&2
  exit 1
fi
# Absolute paths: each program runs inside its own working directory.
absolute() {
  case "$1" in
    /*) printf '%s\n' "$1" ;;
    *) printf '%s/%s\n' "$(pwd)" "$1" ;;
  esac
}
bas=$(absolute "$1")
itv=$(absolute "$2")
input=$(absolute "$3")
output=$(absolute "$4")

for f in pop.dat baseline.txt intervention.txt; do
  if [ ! -f "$input/$f" ]; then
    echo "run_demo.sh: $input/$f is missing" >&2
    exit 1
  fi
done

reports="dayreport.out dayagilln.out dayaghosp.out dayagdead.out weekreport.out weekagilln.out
weekaghosp.out weekagdead.out weekreportsum.out weekreportsumexcel.xls outcome.out summary.out simdata.out"

# run NAME PROGRAM SUFFIX: one program in OUTPUT_DIR/NAME with a fresh copy of the inputs.
run() {
  dir=$output/$1
  rm -rf "$dir" && mkdir -p "$(dirname "$dir/$inputs_name")" && cp -R "$input" "$dir/$inputs_name" || exit 1
  if [ -n "$simulations" ]; then
    # A keyword given twice keeps its later value.
    printf '\n#simulations\n%s\n' "$simulations" >>"$dir/$inputs_name/baseline.txt"
  fi
  echo "Running $(basename "$2") in $dir ..."
  if ! (cd "$dir" && "$2" >stdout.txt 2>stderr.txt); then
    echo "run_demo.sh: $(basename "$2") failed:" >&2
    cat "$dir/stderr.txt" >&2
    exit 1
  fi
  missing=
  for f in $reports output_day_$3.xls ExcDayAGilln_$3.xls ExcDayAGhosp_$3.xls ExcDayAGdead_$3.xls; do
    [ -f "$dir/$f" ] || missing="$missing $f"
  done
  if [ -n "$missing" ]; then
    echo "run_demo.sh: $(basename "$2") did not write:$missing" >&2
    exit 1
  fi
}

run baseline "$bas" bas
run intervention "$itv" itv

# Pulls the figures of one run out of its summary.out and standard output, one "key value" a line.
figures() {
  awk '
    FILENAME ~ /summary.out$/ && /^AGE\t/ { in_classes = 1; next }
    FILENAME ~ /summary.out$/ && in_classes && /^[1-4]\t/ { print "class" $1, $4; next }
    FILENAME ~ /summary.out$/ { in_classes = 0 }
    FILENAME ~ /summary.out$/ && /^AVERAGE OVER ALL / { print "simulations", $4 }
    FILENAME ~ /summary.out$/ && /^OVERALL: MEAN / { print "attack_mean", $3; print "attack_min", $7; print "attack_max", $9 }
    FILENAME ~ /summary.out$/ && /^OVERALL: [0-9]/ { print "infected", $2; print "hospitalized", $3; print "died", $4 }
    FILENAME ~ /summary.out$/ && /^ILL: / { print "nursing_ill", $2 }
    FILENAME ~ /dayreport.out$/ && /WITH POPSIZE/ { print "popsize", $NF }
    FILENAME ~ /stdout.txt$/ && /^Closing / { closing = 1 }
    FILENAME ~ /stdout.txt$/ && /^[0-9]+\t/ { if (closing) closed++; closing = 0 }
    END { print "closed", closed + 0 }
  ' "$1/summary.out" "$1/dayreport.out" "$1/stdout.txt"
}

figures "$output/baseline" >"$output/baseline/figures.txt"
figures "$output/intervention" >"$output/intervention/figures.txt"

awk -v bdir="$output/baseline" -v idir="$output/intervention" '
  FNR == NR { b[$1] = $2; next }
  { i[$1] = $2 }
  function pct(x, d) { return sprintf("%." d "f%%", 100 * x) }
  function row(label, key, d) { printf "  %-40s %14s %14s\n", label, pct(b[key], d), pct(i[key], d) }
  END {
    printf "\n%s persons, %s simulation%s of 84 days each\n\n", b["popsize"], b["simulations"], b["simulations"] == 1 ? "" : "s"
    printf "  %-40s %14s %14s\n", "", "baseline", "intervention"
    printf "  %-40s %14s %14s\n", "Share of persons, per simulation", "", ""
    row("  infected", "infected", 1)
    row("  hospitalized", "hospitalized", 3)
    row("  died", "died", 4)
    printf "  %-40s %14s %14s\n", "Attack rate by age class", "", ""
    row("  1  preschool     (0-4)", "class1", 1)
    row("  2  school age    (5-17)", "class2", 1)
    row("  3  adults        (18-64)", "class3", 1)
    row("  4  older adults  (65+)", "class4", 1)
    row("  all classes", "attack_mean", 1)
    printf "  %-40s %14s %14s\n", "  range over the simulations",
      pct(b["attack_min"], 1) "-" pct(b["attack_max"], 1), pct(i["attack_min"], 1) "-" pct(i["attack_max"], 1)
    row("Nursing-home residents infected", "nursing_ill", 1)
    printf "  %-40s %14s %14s\n", "Simulations with schools closed",
      b["closed"] " of " b["simulations"], i["closed"] " of " i["simulations"]
    printf "\nThe infected, hospitalized and died shares count the infections after day 0; the attack\n"
    printf "rates include the initial infectives. The 17 report files of each run (summary.out first):\n"
    printf "  baseline:     %s\n  intervention: %s\n", bdir, idir
  }
' "$output/baseline/figures.txt" "$output/intervention/figures.txt"

if [ -n "$plot" ]; then
  echo
  if "$plot" --out "$output/plots" "$output/baseline" "$output/intervention" >"$output/plots.txt" 2>"$output/plots.err"; then
    echo "Charts, baseline against intervention (tables daily.tsv and simulations.tsv beside them):"
    grep '\.png$' "$output/plots.txt" | sed 's/^/  /'
  else
    echo "No charts: $(head -n 1 "$output/plots.err")"
    echo "The tables are in $output/plots (daily.tsv, simulations.tsv)."
  fi
fi

#!/bin/sh
# Runs the demo script on the example town and checks what it leaves behind.
# Usage: demo_test.sh one|full RUN_DEMO INPUT_DIR_NAME ORVANE_BAS ORVANE_ITV EXAMPLE_DIR SCRATCH_DIR
#   one   one simulation: both programs run end to end and write their 17 report files
#   full  the example's own simulations: the baseline epidemic and the effect of the measures
mode=$1
demo=$2
name=$3
bas=$4
itv=$5
example=$6
out=$7
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

rm -rf "$out" && mkdir -p "$out" || exit 1
if [ "$mode" = one ]; then
  sh "$demo" --simulations 1 --input-dir "$name" "$bas" "$itv" "$example" "$out" >"$out/table.txt" 2>&1 ||
    fail "demo exited with $?"
else
  sh "$demo" --input-dir "$name" "$bas" "$itv" "$example" "$out" >"$out/table.txt" 2>&1 || fail "demo exited with $?"
fi
cat "$out/table.txt"

for run in baseline intervention; do
  dir=$out/$run
  count=$(ls "$dir" | grep -v -x -e "${name%%/*}" -e stdout.txt -e stderr.txt -e figures.txt | wc -l)
  [ "$count" -eq 17 ] || fail "$run: $count report files, not 17"
  [ ! -s "$dir/stderr.txt" ] || fail "$run wrote to standard error: $(cat "$dir/stderr.txt")"
  grep -q 'The End of' "$dir/stdout.txt" || fail "$run: no end banner"
  grep -q '^OVERALL: [0-9]' "$dir/summary.out" || fail "$run: summary.out has no OVERALL rates"
done
[ "$(grep -c '^#simulations' "$example/baseline.txt")" -eq 1 ] || fail "the example's baseline.txt was changed"

if [ "$mode" = one ]; then
  grep -q '^AVERAGE OVER ALL 1 SIMULATIONS' "$out/baseline/summary.out" || fail "baseline did not run 1 simulation"
  grep -q '^AVERAGE OVER ALL 1 SIMULATIONS' "$out/intervention/summary.out" || fail "intervention did not run 1 simulation"
  grep -q 'infected' "$out/table.txt" || fail "no side-by-side table"
else
  awk '
    FNR == NR { b[$1] = $2; next }
    { i[$1] = $2 }
    END {
      bad = 0
      if (b["attack_mean"] < 0.25 || b["attack_mean"] > 0.45) { print "FAIL: baseline attack rate " b["attack_mean"] " is not 25-45%"; bad = 1 }
      if (i["attack_mean"] > b["attack_mean"] * 2 / 3) { print "FAIL: intervention attack rate " i["attack_mean"] " is not clearly lower"; bad = 1 }
      if (b["closed"] != 0) { print "FAIL: schools closed in the baseline"; bad = 1 }
      if (i["closed"] == 0) { print "FAIL: schools never closed in the intervention"; bad = 1 }
      exit bad
    }
  ' "$out/baseline/figures.txt" "$out/intervention/figures.txt" || failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] || exit 1

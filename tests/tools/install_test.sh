#!/bin/sh
# Installs the build into a temporary prefix and runs a sweep from there, away from the build tree: the
# programs are in PREFIX/bin, the sweep finds the simulators beside itself, the example is in
# PREFIX/share/orvane/examples.
set -eu
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" || { cat "$work/install.log"; exit 1; }
for program in orvane_bas orvane_itv orvane_town orvane_plot orvane_sweep orvane_fit orvane_fit_target; do
  [ -x "$work/prefix/bin/$program" ] || { echo "not installed: bin/$program"; exit 1; }
done
examples=$work/prefix/share/orvane/examples
for file in town/Orvane/pop.dat town/Orvane/baseline.txt town/Orvane/intervention.txt closure-plan.tsv \
  fit/weekly-infections.tsv; do
  [ -f "$examples/$file" ] || { echo "not installed: share/orvane/examples/$file"; exit 1; }
done
mkdir "$work/elsewhere"
cd "$work/elsewhere"
# Nothing of the build tree on PATH: what runs is what was installed.
PATH=$work/prefix/bin:/usr/bin:/bin orvane_sweep --base "$examples/town/Orvane" --vary seed=7 --out sweep \
  --no-charts >sweep.out 2>sweep.err || { cat sweep.err; exit 1; }
grep -q "^program	orvane_itv	orvane_itv .*	$work/prefix/bin/orvane_itv\$" sweep/results/provenance.txt ||
  { echo "the sweep did not run the installed orvane_itv:"; cat sweep/results/provenance.txt; exit 1; }
[ "$(wc -l <sweep/results/simulations.tsv)" -gt 1 ] || { echo "no simulations gathered"; exit 1; }
PATH=$work/prefix/bin:/usr/bin:/bin orvane_town --version >/dev/null
echo "installed and ran a sweep from $work/prefix"

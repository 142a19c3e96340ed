/*
 * Baseline entry point: program_main parses arguments, then runs.
 */
#include "driver/program.hpp"

int main(int argc, char** argv) {
  return orvane::program_main(orvane::Variant::kBaseline, ORVANE_INPUT_DIR, argc, argv);
}

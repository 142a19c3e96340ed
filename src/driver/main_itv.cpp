/*
 * Intervention entry point: runs with defaults, taking no command-line arguments.
 */
#include "driver/program.hpp"

int main() {
  orvane::ProgramSetup setup;
  setup.variant = orvane::Variant::kIntervention;
  setup.input_dir = ORVANE_INPUT_DIR;
  return orvane::run_program(setup);
}

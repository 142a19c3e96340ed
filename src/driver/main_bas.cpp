#include "driver/program.hpp"

int main() {
  orvane::ProgramSetup setup;
  setup.variant = orvane::Variant::kBaseline;
  setup.input_dir = ORVANE_INPUT_DIR;
  return orvane::run_program(setup);
}

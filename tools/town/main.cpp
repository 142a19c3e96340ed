// orvane_town: writes a synthetic town as a population file. See --help.

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "output_file.hpp"
#include "town_generator.hpp"

int main(int argc, char** argv) {
  using namespace orvane::town;
  namespace cli = orvane::cli;
  Options options;
  const cli::Program program = command_line();
  const auto status = cli::read_command_line(
      program, argc, argv, [&](const cli::Arguments& arguments) { options = options_from(arguments); });
  if (status) return *status;

  // Checked before the town is generated: a bad place is refused at once, with its reason.
  if (const std::string problem = check_output(options.output); !problem.empty()) {
    std::cerr << "orvane_town: " << problem << "\n";
    return 1;
  }
  const std::string text = population_text(generate_town(options.households, options.seed));
  if (options.output == "-") {
    std::cout << text;
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "orvane_town: could not write to standard output\n";
      return 1;
    }
    return 0;
  }
  if (const std::string problem = write_output(options.output, text); !problem.empty()) {
    std::cerr << "orvane_town: " << problem << "\n";
    return 1;
  }
  return 0;
}

// orvane_town: writes a synthetic town as a population file. See --help.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_line.hpp"
#include "town_generator.hpp"

int main(int argc, char** argv) {
  using namespace orvane::town;
  const ParsedOptions parsed = parse_options(std::vector<std::string>(argv + 1, argv + argc));
  if (parsed.error) {
    std::cerr << "orvane_town: " << *parsed.error << "\n";
    return 1;
  }
  const Options& options = parsed.options;
  if (options.help) {
    std::cout << help_text();
    return 0;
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
  std::ofstream out(options.output, std::ios::binary | std::ios::trunc);
  if (!out) {
    std::cerr << "orvane_town: could not create \"" << options.output << "\"\n";
    return 1;
  }
  out << text;
  out.close();
  if (!out) {
    std::cerr << "orvane_town: could not write \"" << options.output << "\"\n";
    std::remove(options.output.c_str());  // no half-written town left behind
    return 1;
  }
  return 0;
}

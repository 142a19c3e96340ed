// outcome.out from the infection histories, held in memory or, beyond a budget, in a scratch file:
// the same bytes either way, and a scratch file that cannot be made is a one-line refusal.

#include "reports/outcome_report.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/test_support.hpp"

namespace orvane::testing {
namespace {

// A population text: the person count, then one line per person with ids 101 upward, the index as
// the second field, and the remaining fields fixed.
std::string town(int persons) {
  std::string text = std::to_string(persons) + "\n";
  for (int i = 1; i <= persons; ++i)
    text += std::to_string(100 + i) + " " + std::to_string(i) + " 5 5 0 0 0 0 0\n";
  return text;
}

/// outcome.out of `simulations` made-up simulations, with at most `held_bytes` of days in memory.
std::string outcome(const Community& c, int simulations, std::size_t held_bytes, bool* spilled = nullptr) {
  // Fills each person's infection_day with (i × 7 + s × 3) % 86 − 1, which ranges from −1 to 84
  // and fits the int8 cast; e.g. i = 1, s = 1 gives 9.
  ScratchDir dir;
  InfectionHistories histories(c.popsize, simulations, dir.path().string(), held_bytes);
  RunState run(c);
  for (int s = 1; s <= simulations; ++s) {
    for (int i = 1; i <= c.popsize; ++i)
      run.persons[i].infection_day = static_cast<std::int8_t>((i * 7 + s * 3) % 86 - 1);
    histories.record(run, s);
  }
  // Writes to an anonymous temporary file, then reads it back byte by byte as the result.
  std::FILE* f = std::tmpfile();
  histories.write(f, c);
  EXPECT_EQ(histories.failure(), "");
  if (spilled != nullptr) *spilled = histories.spills();
  std::rewind(f);
  std::string text;
  for (int ch; (ch = std::fgetc(f)) != EOF;) text.push_back(static_cast<char>(ch));
  std::fclose(f);
  return text;
}

TEST(InfectionHistories, TheSameBytesWhetherHeldOrSpilled) {
  struct Case {
    const char* name;
    int persons, simulations;
    std::size_t held_bytes;
  };
  // Each budget is small enough to force spilling: two simulations of 7 persons, one simulation of
  // 3, and a single byte, which is below one simulation.
  const Case cases[] = {
      {"slabs of two simulations, persons read in groups", 7, 11, 2 * 7 * 2},
      {"slabs of one simulation, more slabs than a person's rows fit", 3, 10, 3 * 2},
      {"a budget below one simulation", 5, 4, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Community c = community_from(town(k.persons), Parameters{});
    bool spilled = false;
    // The default budget is expected to hold these small cases without spilling, giving the
    // reference bytes.
    const std::string held = outcome(c, k.simulations, InfectionHistories::kHeldBytes, &spilled);
    EXPECT_FALSE(spilled);
    const std::string through_file = outcome(c, k.simulations, k.held_bytes, &spilled);
    EXPECT_TRUE(spilled);
    EXPECT_EQ(through_file, held);
    // Checks that the last person's line was written.
    EXPECT_NE(held.find("pop_i=" + std::to_string(k.persons) + "   id =" + std::to_string(100 + k.persons)),
              std::string::npos);
  }
}

TEST(InfectionHistories, AScratchFileThatCannotBeMadeIsRefusedNamingTheDirectory) {
  const Community c = community_from(town(3), Parameters{});
  try {
    // The constructor is expected to throw when it cannot make the scratch file; if construction
    // succeeds, the test fails.
    InfectionHistories histories(c.popsize, 10, "/no/such/directory", 6);
    ADD_FAILURE() << "made";
  } catch (const std::runtime_error& e) {
    const std::string message = e.what();
    // The message must begin with the path it tried and stay on one line.
    EXPECT_EQ(message.rfind("/no/such/directory/outcome.out: cannot create the scratch file", 0), 0u)
        << message;
    EXPECT_EQ(message.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace orvane::testing

// Sampling contacts from a member list: the limit min(k, n - 1), the cap of 1001 draws a call,
// sampling with replacement, and who is never returned.

#include "engine/contact_sampling.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/engine_harness.hpp"

namespace orvane::testing {
namespace {

namespace cs = contact_status;
using List = std::vector<std::int32_t>;

// What one call produced: the members passed to the callback and how many random draws it
// consumed.
struct Sample {
  List contacts;
  std::uint64_t draws = 0;
};

/// Samples with the given contact_status bytes (indexed by person; 0 for everybody not listed).
Sample sample(RandomSource& rng, std::int32_t self, const List& list, std::int64_t k,
              const std::vector<std::uint8_t>& status) {
  Sample s;
  // Draws are counted as the difference of the source's counter around the call, so earlier calls
  // on the same source do not matter.
  const std::uint64_t before = rng.draws();
  const std::int64_t count =
      sample_contacts(rng, self, list, k, status.data(), [&](std::int32_t m) { s.contacts.push_back(m); });
  // The returned count must equal the number of callbacks.
  EXPECT_EQ(count, static_cast<std::int64_t>(s.contacts.size()));
  s.draws = rng.draws() - before;
  return s;
}

TEST(SampleContacts, LimitsAndDrawCounts) {
  struct Case {
    const char* name;
    std::int32_t self;
    List list;
    std::int64_t k;
    std::uint8_t away;  ///< status of person 3
    std::size_t contacts;
    std::uint64_t draws;
  };
  // With n members the limit is min(k, n - 1): five members and ten wanted give 4, one draw each.
  // When nobody but self is free, every draw misses and the call stops at the cap of 1001 draws.
  const Case cases[] = {
      {"empty list", 1, {}, 5, 0, 0, 0},
      {"only member", 1, {1}, 5, 0, 0, 0},
      {"only member, somebody else", 1, {2}, 5, 0, 0, 0},
      {"no contact wanted", 1, {1, 2, 3}, 0, 0, 0, 0},
      {"negative count", 1, {1, 2, 3}, -4, 0, 0, 0},
      {"five members, ten wanted, self not listed", 9, {1, 2, 3, 4, 5}, 10, 0, 4, 4},
      {"three wanted, self not listed", 9, {1, 2, 3, 4, 5}, 3, 0, 3, 3},
      {"everyone else withdrawn", 1, {1, 3}, 1, cs::kWithdrawn, 0, 1001},
      {"everyone else kept home", 1, {1, 3}, 1, cs::kKeptHome, 0, 1001},
      {"everyone else dead", 1, {1, 3}, 1, cs::kDead, 0, 1001},
      {"nobody available, self not listed", 1, {3, 3, 3}, 2, cs::kDead, 0, 1001},
      {"only self, listed twice", 1, {1, 1}, 1, 0, 0, 1001},
      {"infectious and ill members are available", 9, {3, 3}, 1, cs::kInfectious | cs::kIll, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only person 3's status varies; 10 entries cover every index used, self 9 included.
    std::vector<std::uint8_t> status(10, 0);
    status[3] = c.away;
    // A freshly seeded source per case keeps draw counts independent of the order of cases.
    RandomSource rng;
    rng.seed(4242);
    const Sample s = sample(rng, c.self, c.list, c.k, status);
    EXPECT_EQ(s.contacts.size(), c.contacts);
    EXPECT_EQ(s.draws, c.draws);
  }
}

TEST(SampleContacts, NeverReturnsSelfOrAnAbsentMemberAndStopsAtNMinusOne) {
  // Person 1 samples from a list holding itself; 3 is withdrawn, 5 kept home; 2 and 4 are free.
  std::vector<std::uint8_t> status(6, 0);
  status[3] = cs::kWithdrawn;
  status[5] = cs::kKeptHome | cs::kInfectious;
  const List list = {1, 2, 3, 4, 5};
  RandomSource rng;
  rng.seed(77);
  bool repeated = false;
  // Two hundred calls give the random choices many chances to pick the same member twice.
  for (int call = 0; call < 200; ++call) {
    const Sample s = sample(rng, 1, list, 10, status);
    // n is 5 with self listed, so 4 contacts are always returned even though only 2 and 4 can be
    // picked.
    ASSERT_EQ(s.contacts.size(), 4u) << "at most n - 1 = 4 although only two members are free";
    for (std::int32_t m : s.contacts) EXPECT_TRUE(m == 2 || m == 4) << m;
    repeated = repeated || s.contacts[0] == s.contacts[1];
    // Each contact needs at least one draw, and misses on 1, 3 or 5 add more.
    EXPECT_GE(s.draws, 4u);
  }
  EXPECT_TRUE(repeated) << "with replacement, one member can be met twice";
}

TEST(SampleContacts, ADrawOfExactlyOneTakesTheLastMember) {
  struct Case {
    List list;
    std::int32_t result;
    std::int32_t member;
  };
  // Of three members, results 0 to 10922 take the first, 10923 to 21844 the second, the rest the third.
  const Case cases[] = {{{10, 11, 12}, 0, 10},     {{10, 11, 12}, 10922, 10}, {{10, 11, 12}, 10923, 11},
                        {{10, 11, 12}, 21844, 11}, {{10, 11, 12}, 21845, 12}, {{10, 11, 12}, 32766, 12},
                        {{10, 11, 12}, 32767, 12}, {{10, 11}, 32767, 11},     {{10, 11}, 16383, 10},
                        {{10, 11}, 16384, 11}};
  // Nobody is away and self 1 is in no list, so the first draw always yields a contact.
  const std::vector<std::uint8_t> status(20, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.list.size() << " members, result " << c.result);
    RandomSource rng = stream_starting_with(c.result);
    const Sample s = sample(rng, 1, c.list, 1, status);
    EXPECT_EQ(s.contacts, List{c.member});
    EXPECT_EQ(s.draws, 1u);
  }
}

}  // namespace
}  // namespace orvane::testing

/*
 * Builds, once per community, the status tables and the community-call plans that the exposure
 * step reads. Each age-class list gets a status mirror. A short list keeps one byte per member in
 * list order. A long list gets a draw table with one byte per generator value, plus one shared
 * byte for members no value draws. plan_community_calls then points each plan at these tables, so
 * the tables must be built first and never be reallocated.
 */
#include "engine/contact_index.hpp"

#include <algorithm>
#include <stdexcept>

#include "engine/contact_sampling.hpp"

namespace orvane {

// Each table is sized one past the count, so that persons and households are indexed from 1.
ContactIndex::ContactIndex(const Community& community, const Parameters& params,
                           const ExposureFactors& factors)
    : contact_status(static_cast<std::size_t>(community.popsize) + 1, 0),
      class_position(static_cast<std::size_t>(community.popsize) + 1, 0),
      household_infectious_day(static_cast<std::size_t>(community.counts.n_households) + 1, 0) {
  for (std::size_t c = 1; c < class_status.size(); ++c) {
    const std::vector<std::int32_t>& list = community.class_members[c];
    const FixedPointScale list_scale(static_cast<std::int64_t>(list.size()));
    if (list.size() < kDrawTableListSize) {
      class_status[c].assign(list.size(), 0);
      class_status_scale[c] = list_scale;
      // An empty list makes no draws, so it never needs the test.
      class_status_untested[c] = list.empty() || list_scale.untested_index_agrees();
      for (std::size_t k = 0; k < list.size(); ++k) class_position[list[k]] = static_cast<std::uint16_t>(k);
      continue;
    }
    constexpr std::uint16_t kUndrawn = kDrawMax + 1;  // the byte of the members no value draws
    // Slots 0 to kDrawMax belong to the generator values. Slot kUndrawn is written by refresh for
    // every undrawn member and is never read by a draw.
    class_status[c].assign(std::size_t{kUndrawn} + 1, 0);
    class_status_scale[c] = FixedPointScale::draw_table();
    class_status_untested[c] = true;
    for (const std::int32_t m : list) class_position[m] = kUndrawn;
    std::int64_t previous = -1;
    for (std::int32_t r = 0; r <= kDrawMax; ++r) {
      // The indices must rise strictly with r. A member drawn by two values would need two table
      // slots, but class_position holds only one.
      const std::int64_t k = list_scale.index(r);
      // Each draw over n >= 2^16 members moves at least two places on from the one before.
      if (k <= previous) throw std::logic_error("two generator values draw the same member of a long list");
      previous = k;
      class_position[list[static_cast<std::size_t>(k)]] = static_cast<std::uint16_t>(r);
    }
  }
  // The plans keep pointers into class_status, so planning must come after the tables are
  // assigned.
  plan_community_calls(community, params, factors);
}

void ContactIndex::start_run() {
  std::fill(household_infectious_day.begin(), household_infectious_day.end(), 0);
}

void ContactIndex::plan_community_calls(const Community& community, const Parameters& params,
                                        const ExposureFactors& factors) {
  for (std::int32_t a = 1; a <= kAgeClasses; ++a)
    for (std::int32_t w = 0; w < kDayKinds; ++w) {
      CommunityPlan& plan = community_plans[a][w];
      std::int64_t total = 0;  // the draws of the four calls without a rejection
      for (std::int32_t c = 1; c <= kAgeClasses; ++c) {
        plan.calls[c - 1] = make_plan(community.class_members[c], params.community_contact_rate[a][c][w]);
        plan.status[c - 1] = class_status[c].data();
        plan.status_scale[c - 1] = class_status_scale[c];
        plan.factors[c - 1] = factors.community(a, c, w).data();
        // Clamped so that a call starting past the run-together limit points at the end of
        // `draws`.
        plan.first_draw[c - 1] =
            static_cast<std::int32_t>(std::min<std::int64_t>(total, kCommunityDrawsRunTogether));
        // Without a rejection a call makes min(limit, 1001) draws, none for a limit of 0 or below.
        const std::int64_t unrejected =
            std::max<std::int64_t>(0, std::min<std::int64_t>(plan.calls[c - 1].limit, kMaxSamplingTries + 1));
        // total keeps counting past the limit, but draws are stored only below it. Example: limits
        // 20, 20, 10, 5 give first_draw 0, 20, 40, 48. Draws 40 to 47 belong to the third call.
        // total ends at 55, so draw_count is -1.
        for (std::int64_t k = 0; k < unrejected; ++k, ++total)
          if (total < kCommunityDrawsRunTogether)
            plan.draws[static_cast<std::size_t>(total)] = {plan.status_scale[c - 1], plan.status[c - 1],
                                                           c - 1};
      }
      plan.draw_count = total <= kCommunityDrawsRunTogether ? static_cast<std::int32_t>(total) : -1;
      // The draws of the first to the last call whose list needs the test (none: an empty range).
      plan.tested_begin = plan.tested_end = 0;
      bool any_tested = false;
      for (std::int32_t c = 1; c <= kAgeClasses; ++c) {
        if (class_status_untested[c]) continue;
        const std::int32_t call_begin = plan.first_draw[c - 1];
        const std::int32_t call_end =
            c < kAgeClasses
                ? plan.first_draw[c]
                : static_cast<std::int32_t>(std::min<std::int64_t>(total, kCommunityDrawsRunTogether));
        // The range covers everything from the first tested call to the last one, so any untested
        // calls between them take the test too.
        if (!any_tested) plan.tested_begin = call_begin;
        plan.tested_end = call_end;
        any_tested = true;
      }
    }
}

void ContactIndex::prefetch(const Community& community, std::int32_t i) {
  const auto lists_of = [&](const Person& who) -> const PlaceLists* {
    if (who.school_level != SchoolLevel::kNone) return &community.schools[static_cast<int>(who.school_level)];
    if (who.has_school_id == 0 && who.workplace != 0) return &community.workplaces;  // as exposure_step
    return nullptr;
  };
  const auto record_of = [](const Person& who) -> std::int32_t {
    return who.school_level != SchoolLevel::kNone ? std::int32_t{who.school_record} : who.workplace;
  };
  // Prefetching happens in two stages. The far person's offsets entry is fetched first. When that
  // person becomes the near one, the offsets read below hits cache and the member list itself is
  // fetched.
  const std::int32_t far = i + 2 * kPrefetchAhead;
  if (far <= community.popsize) {
    const Person& who = community.persons[far];
    if (const PlaceLists* lists = lists_of(who)) __builtin_prefetch(lists->offsets.data() + record_of(who));
  }
  const std::int32_t near = i + kPrefetchAhead;
  if (near <= community.popsize) {
    const Person& who = community.persons[near];
    if (const PlaceLists* lists = lists_of(who))
      __builtin_prefetch(lists->members.data() + lists->offsets[record_of(who)]);
  }
}

}  // namespace orvane

#include "engine/transmission.hpp"

#include <algorithm>

#include "engine/contact_index.hpp"
#include "engine/contact_sampling.hpp"
#include "engine/household_interventions.hpp"
#include "engine/natural_history.hpp"

namespace orvane {
namespace {

namespace cs = contact_status;

/// A hospital visit draw and a nursing-home visit draw for every household member.
constexpr std::uint64_t kVisitDrawsPerMember = 2;
/// A staff member meets residents at twice the rate at which a resident meets staff.
constexpr std::int64_t kStaffContactFactor = 2;

/// The susceptible person's escape probability over the exposures of one step.
class Exposure {
 public:
  explicit Exposure(bool vaccinated) : susceptible_(ExposureFactors::susceptible_index(vaccinated)) {}

  /// One exposure to a contact whose contact_status byte is `status` (a factor of 1 unless the
  /// contact can infect in this setting).
  void expose(const ExposureFactors::Set& factors, std::uint8_t status) { expose(factors.data(), status); }
  void expose(const double* factors, std::uint8_t status) {
    escape_ *= factors[susceptible_ | ExposureFactors::contact_index(status)];
  }

  /// A sampling draw: only an accepted contact is an exposure.
  void expose_if(const ExposureFactors::Set& factors, std::uint8_t status, bool accepted) {
    expose_if(factors.data(), status, accepted);
  }
  void expose_if(const double* factors, std::uint8_t status, bool accepted) {
    if (accepted) expose_if_infectious(factors, status);
  }

  /// Only an infectious contact has a factor other than 1, and few are infectious on any day: the
  /// branch keeps the chain of multiplications, whose order is fixed, off the path of every draw.
  void expose_if_infectious(const double* factors, std::uint8_t status) {
    if (status & contact_status::kInfectious) expose(factors, status);
  }

  double escape_probability() const { return escape_; }

 private:
  int susceptible_;
  double escape_ = 1.0;
};

// Every step below draws from the caller's local copy of the generator, so that its state can stay
// in registers for the whole exposure step; exposure_step writes it back.

/// The household draws where somebody at home may infect, out of line: few steps take them.
[[gnu::noinline]] void infectious_household_exposure(const RunContext& ctx, RandomSource& rng, std::int32_t h,
                                                     std::int32_t a, std::int32_t w, Exposure& exposure) {
  const Community& community = ctx.community;
  const ExposureFactors& factors = ctx.factors;
  const std::uint8_t* status = ctx.index().contact_status.data();
  const std::int32_t hospital_limit = ctx.draws.hospital_visit[w].r_limit;
  const std::int32_t nursing_limit = ctx.draws.nursing_visit[w].r_limit;
  const auto bounds = community.households.class_bounds(h);
  for (std::int32_t c = 1; c <= kAgeClasses; ++c) {
    for (const std::int32_t m : community.households.members_from(bounds[c - 1], bounds[c])) {
      // Both visit draws are made for every member, the person itself included.
      const bool hospital_visit = rng.next() < hospital_limit;
      const bool nursing_visit = rng.next() < nursing_limit;
      const std::uint8_t s = status[m];
      if (!(s & cs::kInfectious)) continue;
      const bool hospitalized = ctx.run().persons[m].hospitalized != 0;
      if (!(s & cs::kNursingResident) && !hospitalized)
        exposure.expose(factors.household(a, c, w, (s & (cs::kWithdrawn | cs::kKeptHome)) != 0), s);
      if (hospital_visit && hospitalized) exposure.expose(factors.hospital_visit(a, c, w), s);
      // Family visit the resident value 1 only; other positive values live there unvisited.
      if (nursing_visit && community.persons[m].nursing_resident == 1)
        exposure.expose(factors.nursing_visit(a, c, w), s);
    }
  }
}

void household_exposure(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t a,
                        std::int32_t w, Exposure& exposure) {
  const std::int32_t h = ctx.community.persons[i].household;
  if (ctx.index().household_infectious_day[h] == ctx.run().day) {
    infectious_household_exposure(ctx, rng, h, a, w, exposure);
    return;
  }
  // Nobody at home can infect: only the two visit draws per member remain, taken in one jump.
  rng.skip(kVisitDrawsPerMember * ctx.community.household_members(h).size());
}

/// One sampling call run as a plain loop while every draw is accepted, which is how nearly all of
/// them go; at the first rejection the call continues under the general rule, over the same status
/// bytes. `status_at` gives the status byte of the member a generator value draws. The person itself
/// is marked unavailable for these calls (see SelfMark), so drawing itself is rejected like drawing
/// anybody unavailable.
template <typename StatusAt>
void sampled_call(RandomSource& rng, const SamplingPlan& call, const double* factors, StatusAt status_at,
                  Exposure& exposure) {
  // Only the state is stepped in the plain loop (in a register even where the call is not
  // inlined); the draws are counted once at its end.
  std::uint32_t state = rng.state();
  // Without a rejection a call makes min(limit, 1001) draws, one per contact.
  const std::int64_t unrejected = call.limit < kMaxSamplingTries + 1 ? call.limit : kMaxSamplingTries + 1;
  // Counted down, and one test for the common case of a contact neither unavailable nor infectious.
  std::int64_t left = unrejected;
  bool rejected = false;
  for (; left > 0; --left) {
    state = lcg_step(state);
    const std::uint8_t s = status_at(lcg_output(state));
    if (s & (cs::kUnavailable | cs::kInfectious)) [[unlikely]] {
      if (s & cs::kUnavailable) {
        rejected = true;
        break;
      }
      exposure.expose(factors, s);
    }
  }
  const std::int64_t accepted = unrejected - left;
  rng.resume(state, static_cast<std::uint64_t>(accepted) + rejected);
  if (rejected)
    sample_statuses(
        rng, call.limit, status_at, [&](std::uint8_t s, bool ok) { exposure.expose_if(factors, s, ok); },
        accepted, accepted + 1);
}

/// Samples contacts from a list; every infectious one is an exposure of the given kind.
void sampled_exposure(const RunContext& ctx, RandomSource& rng, std::span<const std::int32_t> list,
                      std::int64_t k, const ExposureFactors::Set& factors, Exposure& exposure) {
  const std::uint8_t* status = ctx.index().contact_status.data();
  const SamplingPlan call = make_plan(list, k);
  if (call.scale.index_needs_no_test())
    sampled_call(
        rng, call, factors.data(),
        [status, members = call.list, scale = call.scale](std::int32_t r) {
          return status[members[scale.untested_index(r)]];
        },
        exposure);
  else
    sampled_call(
        rng, call, factors.data(),
        [status, members = call.list, scale = call.scale](std::int32_t r) {
          return status[members[scale.index(r)]];
        },
        exposure);
}

/// index() of the generator value that `state` gives, out of line: a loop that calls it for the
/// rare exact case need not keep a copy of the value.
[[gnu::noinline]] std::int64_t index_of_state(const FixedPointScale& scale, std::uint32_t state) {
  return scale.index(lcg_output(state));
}

/// The draws of a community plan from `begin` while every draw is accepted: returns the end, or the
/// draw that was rejected. kTested: with the test for a whole quotient, which a plan whose scales
/// all need no test goes without.
template <bool kTested>
const CommunityDraw* plain_community_draws(const CommunityPlan& plan, const CommunityDraw* begin,
                                           const CommunityDraw* end, std::uint32_t& state_ref,
                                           Exposure& exposure) {
  std::uint32_t state = state_ref;
  // Counted up to zero from minus the number of draws: one add and one branch a draw.
  std::ptrdiff_t k = begin - end;
  for (; k != 0; ++k) {
    const CommunityDraw& d = end[k];
    state = lcg_step(state);
    const std::int32_t r = lcg_output(state);
    std::int64_t index = d.scale.untested_index(r);
    if (kTested && d.scale.near_whole(r)) [[unlikely]]
      index = index_of_state(d.scale, state);
    const std::uint8_t s = d.status[index];
    if (s & (cs::kUnavailable | cs::kInfectious)) [[unlikely]] {
      if (s & cs::kUnavailable) break;
      exposure.expose(plan.factors[d.call], s);
    }
  }
  state_ref = state;
  return end + k;
}

/// The community calls from `first` on, one by one.
[[gnu::noinline]] void community_calls_from(RandomSource& rng, const CommunityPlan& plan, std::size_t first,
                                            Exposure& exposure) {
  for (std::size_t c = first; c < plan.calls.size(); ++c) {
    const std::uint8_t* list_status = plan.status[c];
    const FixedPointScale status_scale = plan.status_scale[c];
    sampled_call(
        rng, plan.calls[c], plan.factors[c],
        [=](std::int32_t r) { return list_status[status_scale.index(r)]; }, exposure);
  }
}

/// After the plan's draw `made` was rejected: its call continues under the general rule, and the
/// calls after it follow one by one. Out of line, as few steps come here.
[[gnu::noinline]] void community_after_rejection(RandomSource& rng, const CommunityPlan& plan,
                                                 std::int64_t made, Exposure& exposure) {
  const std::int32_t c = plan.draws[static_cast<std::size_t>(made)].call;
  const std::int64_t accepted = made - plan.first_draw[c];
  const double* factors = plan.factors[c];
  const std::uint8_t* list_status = plan.status[c];
  const FixedPointScale status_scale = plan.status_scale[c];
  sample_statuses(
      rng, plan.calls[c].limit, [=](std::int32_t r) { return list_status[status_scale.index(r)]; },
      [&](std::uint8_t s, bool ok) { exposure.expose_if(factors, s, ok); }, accepted, accepted + 1);
  community_calls_from(rng, plan, static_cast<std::size_t>(c) + 1, exposure);
}

/// The four community calls, each reading the status mirror of its age-class list. Where the plan
/// allows, their draws run as one loop while every draw is accepted; at the first rejection its
/// call continues under the general rule, and the calls after it one by one.
void community_exposure(const RunContext& ctx, RandomSource& rng, std::int32_t a, std::int32_t w,
                        Exposure& exposure) {
  // The community factors give a sampled nursing-home resident the factor 1: the resident uses up
  // a contact and exposes nobody.
  const CommunityPlan& plan = ctx.index().community_plans[a][w];
  if (plan.draw_count < 0) {
    community_calls_from(rng, plan, 0, exposure);
    return;
  }
  std::uint32_t state = rng.state();
  const CommunityDraw* const begin = plan.draws.data();
  const CommunityDraw* const end = begin + plan.draw_count;
  // Only the draws from tested_begin to tested_end may need the test for a whole quotient.
  const CommunityDraw* const tested_begin = begin + plan.tested_begin;
  const CommunityDraw* const tested_end = begin + plan.tested_end;
  const CommunityDraw* d = plain_community_draws<false>(plan, begin, tested_begin, state, exposure);
  if (d == tested_begin) d = plain_community_draws<true>(plan, d, tested_end, state, exposure);
  if (d == tested_end) d = plain_community_draws<false>(plan, d, end, state, exposure);
  const auto made = static_cast<std::int64_t>(d - begin);
  rng.resume(state, static_cast<std::uint64_t>(made) + (d != end));
  if (d != end) [[unlikely]]
    community_after_rejection(rng, plan, made, exposure);
}

/// Marks the person unavailable in its status byte and its age-class mirror while it samples
/// contacts, and restores both afterwards: the sampling loops then need no test against the person.
class SelfMark {
 public:
  SelfMark(ContactIndex& index, std::int32_t i, std::int32_t a)
      : own_(index.contact_status[i]), mirror_(index.class_status[a][index.class_position[i]]), kept_(own_) {
    own_ = mirror_ = static_cast<std::uint8_t>(kept_ | cs::kWithdrawn);
  }
  ~SelfMark() { own_ = mirror_ = kept_; }
  SelfMark(const SelfMark&) = delete;
  SelfMark& operator=(const SelfMark&) = delete;

 private:
  std::uint8_t& own_;
  std::uint8_t& mirror_;
  std::uint8_t kept_;
};

void nursing_resident_exposure(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t w,
                               Exposure& exposure) {
  const Community& community = ctx.community;
  const Parameters& params = ctx.params;
  const ExposureFactors& factors = ctx.factors;
  sampled_exposure(ctx, rng, community.nursing_residents, params.nursing_contact_rate[w],
                   factors.among_residents(w), exposure);
  sampled_exposure(ctx, rng, community.nursing_staff, params.nurs_work_contact_rate[w],
                   factors.resident_with_staff(w), exposure);
  // Family visits: the adults of the resident's household.
  const std::uint8_t* status = ctx.index().contact_status.data();
  sample_contacts(rng, i, community.household_adults(community.persons[i].household),
                  params.nurs_fam_contact_rate[w], status, [&](std::int32_t m) {
                    exposure.expose(factors.resident_with_family(community.persons[m].age_class, w),
                                    status[m]);
                  });
}

void school_exposure(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t w,
                     Exposure& exposure) {
  const Person& who = ctx.community.persons[i];
  const int level = static_cast<int>(who.school_level);
  if (who.school_level == SchoolLevel::kNone || ctx.run().closed_days_left[level][who.school_record] != 0)
    return;
  const Parameters& p = ctx.params;
  static constexpr Pair<std::int32_t> Parameters::*kContactRate[kSchoolLevels] = {
      nullptr, &Parameters::daycare_contact_rate, &Parameters::elementary_school_contact_rate,
      &Parameters::middle_school_contact_rate, &Parameters::high_school_contact_rate};
  sampled_exposure(ctx, rng, ctx.community.schools[level].of(who.school_record), (p.*kContactRate[level])[w],
                   ctx.factors.school(level), exposure);
}

/// u < 1 - P, with 1 - P formed in the extended arithmetic.
bool infection_draw(RandomSource& rng, double escape) {
  const std::int32_t r = rng.next();
  if (!(escape < 1.0)) return false;  // 1 - P <= 0 (or undefined): no draw lies below it
  return draw_below_one_minus(r, escape);
}

}  // namespace

ExposureOutcome exposure_step(RunContext& ctx, RandomSource& source, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  const Parameters& params = ctx.params;
  const ExposureFactors& factors = ctx.factors;
  const std::int32_t a = who.age_class;
  const std::int32_t w = ctx.run().weekend;
  Exposure exposure(who.vaccinated != 0);
  // Drawn from a local copy, whose state can stay in registers for the whole step.
  RandomSource rng = source;

  household_exposure(ctx, rng, i, a, w, exposure);
  if (!household_quarantined(ctx, i)) {
    const SelfMark mark(ctx.index(), i, a);
    community_exposure(ctx, rng, a, w, exposure);
    if (who.has_school_id == 0 && who.workplace != 0)
      sampled_exposure(ctx, rng, ctx.community.workplaces.of(who.workplace), params.workplace_contact_rate[w],
                       factors.workplace(), exposure);
    if (who.nursing_resident > 0) nursing_resident_exposure(ctx, rng, i, w, exposure);
    if (who.nursing_worker > 0)
      sampled_exposure(ctx, rng, ctx.community.nursing_residents,
                       kStaffContactFactor * params.nurs_work_contact_rate[w],
                       factors.staff_with_residents(w), exposure);
    school_exposure(ctx, rng, i, w, exposure);
  }
  const ExposureOutcome outcome{exposure.escape_probability(),
                                infection_draw(rng, exposure.escape_probability())};
  source = rng;
  if (outcome.infected) infect(ctx, source, i);
  return outcome;
}

}  // namespace orvane

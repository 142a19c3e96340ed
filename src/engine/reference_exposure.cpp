#include "engine/reference_exposure.hpp"

#include <cmath>
#include <span>

#include "engine/household_interventions.hpp"
#include "engine/natural_history.hpp"

namespace orvane {
namespace {

using namespace age_class;

/// A sampling call stops after this many draws plus one.
constexpr std::int64_t kTryCap = 1000;
/// A family visit rate counts visits per three days.
constexpr int kVisitRateDays = 3;
/// A staff member meets residents at twice the rate at which a resident meets staff.
constexpr std::int64_t kStaffContactFactor = 2;

bool is_infectious(const PersonState& p) {
  return p.disease_day > p.latent_period;
}

bool stays_away(const PersonState& p) {
  return p.withdrawn != 0 || p.kept_home != 0 || p.dead != 0;
}

/// The susceptible person's escape probability P and the exposures that lower it.
class Escape {
 public:
  Escape(const RunContext& ctx, bool susceptible_vaccinated)
      : ctx_(ctx), susceptible_vaccinated_(susceptible_vaccinated) {}

  /// One exposure to infectious contact m with transmission probability tau and weight x:
  /// P = P x (1 - q)^x, q = f x tau x e x s x (1 - mask), multiplied in this order.
  void expose(std::int32_t m, float tau, double x) {
    const Parameters& p = ctx_.params;
    const PersonState& contact = ctx_.run().persons[m];
    const double f = contact.ill ? 1.0 : static_cast<double>(p.infectiousness_factor_when_not_ill);
    const double e = ctx_.community.persons[m].vaccinated ? static_cast<double>(p.phi) : 1.0;
    const double s = susceptible_vaccinated_ ? static_cast<double>(p.theta) : 1.0;
    const double mask = static_cast<double>(contact.mask_factor);
    const double q = f * tau * e * s * (1.0 - mask);
    p_ *= std::pow(1.0 - q, x);
  }

  double probability() const { return p_; }

 private:
  const RunContext& ctx_;
  bool susceptible_vaccinated_;
  double p_ = 1.0;
};

/// One event draw: u < p, with p formed in the extended arithmetic.
bool draw_below(RandomSource& rng, const Extended& p) {
  return rng.uniform_draw() < p;
}

/// Samples up to min(k, n - 1) contacts from `list` with replacement, never `self` nor anybody
/// withdrawn, kept home or dead, in at most 1001 draws; calls on_contact(m) for each.
template <typename OnContact>
void sample_contacts(const RunContext& ctx, RandomSource& rng, std::int32_t self,
                     std::span<const std::int32_t> list, std::int64_t k, OnContact&& on_contact) {
  const auto n = static_cast<std::int64_t>(list.size());
  const std::int64_t limit = k <= n - 1 ? k : n - 1;
  if (limit <= 0) return;
  std::int64_t count = 0;
  std::int64_t tries = 0;
  do {
    ++tries;
    std::int64_t index = rng.integer_draw(n);  // trunc(u x n), in the extended arithmetic
    if (index == n) index = n - 1;             // a draw of exactly 1
    const std::int32_t m = list[static_cast<std::size_t>(index)];
    if (m != self && !stays_away(ctx.run().persons[m])) {
      ++count;
      on_contact(m);
    }
    if (tries > kTryCap) return;
  } while (count < limit);
}

void household(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t a, std::int32_t w,
               Escape& escape) {
  const Parameters& p = ctx.params;
  const std::int32_t h = ctx.community.persons[i].household;
  const Extended three = Extended::from_int(kVisitRateDays);
  const Extended hospital_visit = ext_div(Extended::from_int(p.hosp_fam_contact_rate[w]), three);
  const Extended nursing_visit = ext_div(Extended::from_int(p.nurs_fam_contact_rate[w]), three);
  for (std::int32_t c = 1; c <= kAgeClasses; ++c) {
    const float tau = p.trans_prob[a][c];
    for (const std::int32_t m : ctx.community.household_class_members(h, c)) {
      const PersonState& member = ctx.run().persons[m];
      const std::int8_t resident = ctx.community.persons[m].nursing_resident;
      if (resident == 0 && !member.hospitalized && is_infectious(member)) {
        double x = p.household_duration[a][c][w] * static_cast<double>(p.household_contact_rate[a][c][w]);
        if (member.withdrawn || member.kept_home)
          x *= static_cast<double>(p.withdrawn_home_contact_duration_percentage);
        escape.expose(m, tau, x);
      }
      if (draw_below(rng, hospital_visit) && member.hospitalized && is_infectious(member))
        escape.expose(m, tau, p.hosp_fam_duration[w]);
      if (draw_below(rng, nursing_visit) && resident == 1 && is_infectious(member))
        escape.expose(m, tau, p.nurs_fam_duration[w]);
    }
  }
}

void community(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t a, std::int32_t w,
               Escape& escape) {
  const Parameters& p = ctx.params;
  for (std::int32_t c = 1; c <= kAgeClasses; ++c)
    sample_contacts(
        ctx, rng, i, ctx.community.class_members[c], p.community_contact_rate[a][c][w], [&](std::int32_t m) {
          // A sampled nursing-home resident uses up a contact and exposes nobody.
          if (is_infectious(ctx.run().persons[m]) && ctx.community.persons[m].nursing_resident == 0)
            escape.expose(m, p.trans_prob[a][c], p.community_duration[a][c][w]);
        });
}

/// Every infectious contact sampled from `list` is an exposure with tau and x.
void place(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::span<const std::int32_t> list,
           std::int64_t k, float tau, double x, Escape& escape) {
  sample_contacts(ctx, rng, i, list, k, [&](std::int32_t m) {
    if (is_infectious(ctx.run().persons[m])) escape.expose(m, tau, x);
  });
}

void nursing_home_resident(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t w,
                           Escape& escape) {
  const Parameters& p = ctx.params;
  const Community& community = ctx.community;
  place(ctx, rng, i, community.nursing_residents, p.nursing_contact_rate[w], p.trans_prob[kElderly][kElderly],
        p.nursing_duration[w], escape);
  place(ctx, rng, i, community.nursing_staff, p.nurs_work_contact_rate[w], p.trans_prob[kElderly][kAdult],
        p.nurs_work_duration[w], escape);
  // Family visits: the household's adults, class 3 then class 4.
  sample_contacts(ctx, rng, i, community.household_adults(community.persons[i].household),
                  p.nurs_fam_contact_rate[w], [&](std::int32_t m) {
                    if (is_infectious(ctx.run().persons[m]))
                      escape.expose(m, p.trans_prob[kElderly][community.persons[m].age_class],
                                    p.nurs_fam_duration[w]);
                  });
}

void school(const RunContext& ctx, RandomSource& rng, std::int32_t i, std::int32_t w, Escape& escape) {
  const Parameters& p = ctx.params;
  const Person& who = ctx.community.persons[i];
  if (who.school_level == SchoolLevel::kNone) return;
  const int level = static_cast<int>(who.school_level);
  if (ctx.run().closed_days_left[level][who.school_record] != 0) return;
  const std::span<const std::int32_t> pupils = ctx.community.schools[level].of(who.school_record);
  switch (who.school_level) {
    case SchoolLevel::kDaycare:
      place(ctx, rng, i, pupils, p.daycare_contact_rate[w], p.trans_prob[kPreschool][kPreschool],
            p.daycare_duration, escape);
      break;
    case SchoolLevel::kElementary:
      place(ctx, rng, i, pupils, p.elementary_school_contact_rate[w], p.trans_prob[kSchoolAge][kSchoolAge],
            p.elementary_school_duration, escape);
      break;
    case SchoolLevel::kMiddle:
      place(ctx, rng, i, pupils, p.middle_school_contact_rate[w], p.trans_prob[kSchoolAge][kSchoolAge],
            p.middle_school_duration, escape);
      break;
    case SchoolLevel::kHigh:
      place(ctx, rng, i, pupils, p.high_school_contact_rate[w], p.trans_prob[kSchoolAge][kSchoolAge],
            p.high_school_duration, escape);
      break;
    case SchoolLevel::kNone:
      break;
  }
}

}  // namespace

ExposureOutcome reference_exposure_step(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  const Parameters& p = ctx.params;
  const std::int32_t a = who.age_class;
  const std::int32_t w = ctx.run().weekend;
  Escape escape(ctx, who.vaccinated != 0);

  household(ctx, rng, i, a, w, escape);
  if (!household_quarantined(ctx, i)) {
    community(ctx, rng, i, a, w, escape);
    if (who.has_school_id == 0 && who.workplace != 0)
      place(ctx, rng, i, ctx.community.workplaces.of(who.workplace), p.workplace_contact_rate[w],
            p.trans_prob[kAdult][kAdult], p.workplace_duration, escape);
    if (who.nursing_resident > 0) nursing_home_resident(ctx, rng, i, w, escape);
    if (who.nursing_worker > 0)
      place(ctx, rng, i, ctx.community.nursing_residents, kStaffContactFactor * p.nurs_work_contact_rate[w],
            p.trans_prob[kAdult][kElderly], p.nurs_work_duration[w], escape);
    school(ctx, rng, i, w, escape);
  }

  // Infected when u < 1 - P, 1 - P formed in the extended arithmetic.
  const ExposureOutcome outcome{
      escape.probability(),
      draw_below(rng, ext_sub(Extended::from_int(1), Extended::from_double(escape.probability())))};
  if (outcome.infected) infect(ctx, rng, i);
  return outcome;
}

}  // namespace orvane

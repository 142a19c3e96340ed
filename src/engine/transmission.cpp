#include "engine/transmission.hpp"

#include <cmath>

#include "engine/contact_sampling.hpp"
#include "engine/household_interventions.hpp"
#include "engine/natural_history.hpp"

namespace orvane {
namespace {

/// The susceptible person's side of every exposure during one step.
class Exposure {
 public:
  Exposure(const RunContext& ctx, std::int32_t i)
      : ctx_(ctx), susceptibility_(ctx.community.persons[i].vaccinated ? ctx.params.theta : 1.0f) {}

  /// One exposure to infectious contact m with transmission probability tau and weight x.
  void expose(std::int32_t m, float tau, double x) {
    const PersonState& c = ctx_.run.persons[m];
    const double f = c.ill ? 1.0 : static_cast<double>(ctx_.params.infectiousness_factor_when_not_ill);
    const double e = ctx_.community.persons[m].vaccinated ? static_cast<double>(ctx_.params.phi) : 1.0;
    const double q = f * tau * e * static_cast<double>(susceptibility_) * (1.0 - static_cast<double>(c.mask_factor));
    escape_ *= std::pow(1.0 - q, x);
  }

  double escape_probability() const { return escape_; }

 private:
  const RunContext& ctx_;
  float susceptibility_;
  double escape_ = 1.0;
};

void household_exposure(RunContext& ctx, std::int32_t i, std::int32_t a, std::int32_t w, Exposure& exposure) {
  const Community& community = ctx.community;
  const Parameters& params = ctx.params;
  const std::int32_t h = community.persons[i].household;
  const std::int32_t hospital_limit = ctx.draws.hospital_visit[w].r_limit;
  const std::int32_t nursing_limit = ctx.draws.nursing_visit[w].r_limit;
  for (std::int32_t c = 1; c <= 4; ++c) {
    const float tau = params.trans_prob[a][c];
    for (const std::int32_t m : community.household_class_members(h, c)) {
      const PersonState& member = ctx.run.persons[m];
      const bool infectious = ctx.run.infectious(m);
      const std::int32_t resident = community.persons[m].nursing_resident;
      if (resident == 0 && !member.hospitalized && infectious) {
        double x = params.household_duration[a][c][w] * static_cast<double>(params.household_contact_rate[a][c][w]);
        if (member.withdrawn || member.kept_home)
          x *= static_cast<double>(params.withdrawn_home_contact_duration_percentage);
        exposure.expose(m, tau, x);
      }
      // Both visit draws are made for every member, the person itself included.
      if (ctx.rng.next() < hospital_limit && member.hospitalized && infectious)
        exposure.expose(m, tau, params.hosp_fam_duration[w]);
      if (ctx.rng.next() < nursing_limit && resident == 1 && infectious)
        exposure.expose(m, tau, params.nurs_fam_duration[w]);
    }
  }
}

/// Samples contacts from a list; every infectious one is an exposure with tau and x.
void sampled_exposure(RunContext& ctx, std::int32_t i, std::span<const std::int32_t> list, std::int64_t k, float tau,
                      double x, Exposure& exposure) {
  const std::uint8_t* status = ctx.run.contact_status.data();
  sample_contacts(ctx.rng, i, list, k, status, [&](std::int32_t m) {
    if (status[m] & contact_status::kInfectious) exposure.expose(m, tau, x);
  });
}

void community_exposure(RunContext& ctx, std::int32_t i, std::int32_t a, std::int32_t w, Exposure& exposure) {
  const Parameters& params = ctx.params;
  const std::uint8_t* status = ctx.run.contact_status.data();
  for (std::int32_t c = 1; c <= 4; ++c) {
    const float tau = params.trans_prob[a][c];
    const double x = params.community_duration[a][c][w];
    // A sampled nursing-home resident uses up a contact and exposes nobody.
    sample_contacts(ctx.rng, i, ctx.community.class_members[c], params.community_contact_rate[a][c][w], status,
                    [&](std::int32_t m) {
                      if ((status[m] & contact_status::kInfectious) &&
                          ctx.community.persons[m].nursing_resident == 0)
                        exposure.expose(m, tau, x);
                    });
  }
}

void nursing_resident_exposure(RunContext& ctx, std::int32_t i, std::int32_t w, Exposure& exposure) {
  const Community& community = ctx.community;
  const Parameters& params = ctx.params;
  sampled_exposure(ctx, i, community.nursing_residents, params.nursing_contact_rate[w], params.trans_prob[4][4],
                   params.nursing_duration[w], exposure);
  sampled_exposure(ctx, i, community.nursing_staff, params.nurs_work_contact_rate[w], params.trans_prob[4][3],
                   params.nurs_work_duration[w], exposure);
  // Family visits: the adults of the resident's household.
  const std::uint8_t* status = ctx.run.contact_status.data();
  const double x = params.nurs_fam_duration[w];
  sample_contacts(ctx.rng, i, community.household_adults(community.persons[i].household),
                  params.nurs_fam_contact_rate[w], status, [&](std::int32_t m) {
                    if (status[m] & contact_status::kInfectious)
                      exposure.expose(m, params.trans_prob[4][community.persons[m].age_class], x);
                  });
}

void school_exposure(RunContext& ctx, std::int32_t i, std::int32_t w, Exposure& exposure) {
  const Person& who = ctx.community.persons[i];
  if (who.school_level == SchoolLevel::kNone) return;
  const int level = static_cast<int>(who.school_level);
  if (ctx.run.closed_days_left[level][who.school_record] != 0) return;
  const Parameters& p = ctx.params;
  std::int32_t k = 0;
  float tau = p.trans_prob[2][2];
  double x = 0;
  switch (who.school_level) {
    case SchoolLevel::kDaycare:
      k = p.daycare_contact_rate[w];
      tau = p.trans_prob[1][1];
      x = p.daycare_duration;
      break;
    case SchoolLevel::kElementary:
      k = p.elementary_school_contact_rate[w];
      x = p.elementary_school_duration;
      break;
    case SchoolLevel::kMiddle:
      k = p.middle_school_contact_rate[w];
      x = p.middle_school_duration;
      break;
    case SchoolLevel::kHigh:
      k = p.high_school_contact_rate[w];
      x = p.high_school_duration;
      break;
    case SchoolLevel::kNone:
      return;
  }
  sampled_exposure(ctx, i, ctx.community.schools[level].of(who.school_record), k, tau, x, exposure);
}

/// u < 1 - P, with 1 - P formed in the extended arithmetic.
bool infection_draw(RandomSource& rng, double escape) {
  const std::int32_t r = rng.next();
  if (!(escape < 1.0)) return false;  // 1 - P <= 0 (or undefined): no draw lies below it
  return draw_value(r) < ext_sub(Extended::from_int(1), Extended::from_double(escape));
}

}  // namespace

bool exposure_step(RunContext& ctx, std::int32_t i) {
  const Person& who = ctx.community.persons[i];
  const Parameters& params = ctx.params;
  const std::int32_t a = who.age_class;
  const std::int32_t w = ctx.run.weekend;
  Exposure exposure(ctx, i);

  household_exposure(ctx, i, a, w, exposure);
  if (!household_quarantined(ctx, i)) {
    community_exposure(ctx, i, a, w, exposure);
    if (who.school == 0 && who.workplace != 0)
      sampled_exposure(ctx, i, ctx.community.workplaces.of(who.workplace), params.workplace_contact_rate[w],
                       params.trans_prob[3][3], params.workplace_duration, exposure);
    if (who.nursing_resident > 0) nursing_resident_exposure(ctx, i, w, exposure);
    if (who.nursing_worker > 0)
      sampled_exposure(ctx, i, ctx.community.nursing_residents, 2 * std::int64_t{params.nurs_work_contact_rate[w]},
                       params.trans_prob[3][4], params.nurs_work_duration[w], exposure);
    school_exposure(ctx, i, w, exposure);
  }
  if (!infection_draw(ctx.rng, exposure.escape_probability())) return false;
  infect(ctx, i);
  return true;
}

}  // namespace orvane

#include "engine/draw_thresholds.hpp"

namespace orvane {
namespace {
/// A family visit rate is a number of visits per three days: a day's visit draw succeeds with
/// one third of it.
constexpr int kVisitRateDays = 3;
}  // namespace

DrawThresholds::DrawThresholds(const Parameters& p) {
  const auto f = [](float v) { return Extended::from_float(v); };
  children_home = DrawThreshold::below(p.send_children_home_if_ill_person_in_household);
  all_home = DrawThreshold::below(p.send_all_hh_home_if_ill_person_in_household);
  ill_home = DrawThreshold::below(p.send_ill_home_if_ill_person_in_household);

  const auto& lp = p.latent_period_prob_in_differenet_day;
  latent_period = {DrawThreshold::below(lp[0]), DrawThreshold::below(ext_add(f(lp[0]), f(lp[1])))};
  const auto& ip = p.infectious_period_prob_in_differenet_day;
  const Extended q12 = ext_add(f(ip[0]), f(ip[1]));
  infectious_period = {DrawThreshold::below(ip[0]), DrawThreshold::below(q12),
                       DrawThreshold::below(ext_add(q12, f(ip[2])))};

  show_illness = DrawThreshold::below(p.show_illness_fraction);
  for (int g = 1; g <= kAgeGroups; ++g) {
    hospitalization[g] = DrawThreshold::below(p.hospitalization_given_illness[g]);
    // With a zero hospitalization probability nobody of the group is hospitalized, so the
    // quotient never decides anything; it only must not trap.
    const Extended hosp = f(p.hospitalization_given_illness[g]);
    death[g] =
        hosp.is_zero() ? DrawThreshold{} : DrawThreshold::below(ext_div(f(p.death_given_illness[g]), hosp));
  }
  withdrawal_children = DrawThreshold::below(p.withdrawal_fraction_children);
  withdrawal_adults = DrawThreshold::below(p.withdrawal_fraction_adults);
  mask_compliance = DrawThreshold::below(p.face_masks_compliance);
  const Extended three = Extended::from_int(kVisitRateDays);
  for (int w = 0; w < kDayKinds; ++w) {
    hospital_visit[w] = DrawThreshold::below(ext_div(Extended::from_int(p.hosp_fam_contact_rate[w]), three));
    nursing_visit[w] = DrawThreshold::below(ext_div(Extended::from_int(p.nurs_fam_contact_rate[w]), three));
  }
}

}  // namespace orvane

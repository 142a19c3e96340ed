#include "engine/face_mask.hpp"

namespace orvane {

void apply_face_mask(RunContext& ctx, RandomSource& rng, std::int32_t i) {
  PersonState& p = ctx.run().persons[i];
  p.mask_factor = 0;
  if (!p.ill || std::int64_t{p.onset_day} + ctx.params.days_after_symptoms_to_wear != ctx.run().day) return;
  // The compliance draw is made even when masks are switched off.
  const bool wears = rng.event(ctx.draws.mask_compliance);
  if (wears && ctx.params.face_masks_intervention > 0) p.mask_factor = ctx.params.face_mask_effectiveness;
}

}  // namespace orvane

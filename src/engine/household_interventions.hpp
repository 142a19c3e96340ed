#pragma once
// Household measures triggered by an ill member: children or everybody kept home, the ill member
// sent home, susceptible members quarantined.

#include <cstdint>

#include "engine/run_context.hpp"

namespace orvane {

/// Draws the household's three compliance flags (children-home, all-home, ill-home draws).
void draw_household_compliance(const DrawThresholds& draws, RandomSource& rng, HouseholdState& household);

/// Keeps person i home when the household's measure has come into force (every person, every day).
void apply_household_rule(RunContext& ctx, std::int32_t i);

/// Sends ill person i home on its day (disease day before today's advance).
void apply_send_ill_home(RunContext& ctx, std::int32_t i);

/// household_quarantined for a household with an ill member.
bool quarantine_in_force(const RunContext& ctx, std::int32_t i);

/// Whether susceptible person i stays out of every setting but the household today.
inline bool household_quarantined(const RunContext& ctx, std::int32_t i) {
  // Most households have nobody ill: decided here without a call.
  return ctx.run().households[ctx.community.persons[i].household].ill_count > 0 &&
         quarantine_in_force(ctx, i);
}

}  // namespace orvane

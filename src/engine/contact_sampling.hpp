#pragma once
// Random contacts from a member list: with replacement, never the person itself nor anybody who is
// withdrawn, kept home or dead; at most min(k, n - 1) contacts and at most 1001 draws a call.

#include <cstdint>
#include <span>

#include "engine/contact_status.hpp"
#include "engine/sampling_plan.hpp"
#include "numerics/random_source.hpp"

namespace orvane {

inline constexpr int kMaxSamplingTries = 1000;  ///< a call stops after its 1001st draw

/// The loop every sampling call runs: draw_one(r) takes generator value r, says whether it gave a
/// contact, and sees every draw in order; returns the number of contacts. Draws come in batches of as
/// many as are still missing (why that is exact: src/engine/README.md), so the loop's exit does not
/// wait for the member loads. A call can resume after `count` contacts in `tries` draws. The
/// generator's state is stepped in a local and handed back at the end, so draw_one must not draw.
template <typename DrawOne>
inline std::int64_t sampling_loop(RandomSource& rng, std::int64_t limit, DrawOne&& draw_one,
                                  std::int64_t count, std::int64_t tries) {
  if (limit <= 0) return 0;
  std::uint32_t state = rng.state();
  const std::int64_t tries_before = tries;
  for (;;) {
    std::int64_t batch = limit - count;
    if (batch > kMaxSamplingTries + 1 - tries) batch = kMaxSamplingTries + 1 - tries;
    for (std::int64_t b = 0; b < batch; ++b) {
      state = lcg_step(state);
      count += draw_one(lcg_output(state));
    }
    tries += batch;
    if (count >= limit || tries > kMaxSamplingTries) break;
  }
  rng.resume(state, static_cast<std::uint64_t>(tries - tries_before));
  return count;
}

/// Sampling over a member list: calls on_draw(candidate, accepted) for every draw. Acceptance is
/// computed without branching.
template <typename OnDraw>
inline std::int64_t sample_draws(RandomSource& rng, std::int32_t self, const SamplingPlan& plan,
                                 const std::uint8_t* status, OnDraw&& on_draw, std::int64_t count = 0,
                                 std::int64_t tries = 0) {
  return sampling_loop(
      rng, plan.limit,
      [&](std::int32_t r) {
        const std::int32_t candidate = plan.list[plan.scale.index(r)];
        const bool accepted = (candidate != self) & ((status[candidate] & contact_status::kUnavailable) == 0);
        on_draw(candidate, accepted);
        return accepted;
      },
      count, tries);
}

/// The same over status bytes alone, for a caller that has marked the sampling person itself
/// unavailable (so that drawing it is rejected like any unavailable member): status_at(r) gives the
/// byte of the member that generator value r draws, and on_draw(byte, accepted) sees every draw.
/// `limit` is the plan's.
template <typename StatusAt, typename OnDraw>
inline std::int64_t sample_statuses(RandomSource& rng, std::int64_t limit, StatusAt status_at,
                                    OnDraw&& on_draw, std::int64_t count, std::int64_t tries) {
  return sampling_loop(
      rng, limit,
      [&](std::int32_t r) {
        const std::uint8_t s = status_at(r);
        const bool accepted = (s & contact_status::kUnavailable) == 0;
        on_draw(s, accepted);
        return accepted;
      },
      count, tries);
}

template <typename OnDraw>
inline std::int64_t sample_draws(RandomSource& rng, std::int32_t self, std::span<const std::int32_t> list,
                                 std::int64_t k, const std::uint8_t* status, OnDraw&& on_draw) {
  return sample_draws(rng, self, make_plan(list, k), status, on_draw);
}

/// Calls on_contact(m) for each accepted contact m, in the order drawn; returns their number.
template <typename OnContact>
inline std::int64_t sample_contacts(RandomSource& rng, std::int32_t self, std::span<const std::int32_t> list,
                                    std::int64_t k, const std::uint8_t* status, OnContact&& on_contact) {
  return sample_draws(rng, self, list, k, status, [&](std::int32_t m, bool accepted) {
    if (accepted) on_contact(m);
  });
}

}  // namespace orvane

// The context of a run hands out nothing to change through a const reference: a step that only
// reads cannot draw from the generator or write the run state behind its caller's back.

#include "engine/run_context.hpp"

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

namespace orvane {
namespace {

template <typename Context>
concept HandsOutAGenerator = requires(Context& c) {
  c.rng;
}
|| requires(Context& c) {
  c.rng();
};

template <typename Context>
concept HandsOutAMutableRunState = requires(Context& c) {
  { c.run() } -> std::same_as<RunState&>;
};

TEST(RunContext, AConstContextGivesNoGeneratorAndNoRunStateToChange) {
  static_assert(!HandsOutAGenerator<RunContext> && !HandsOutAGenerator<const RunContext>);
  static_assert(HandsOutAMutableRunState<RunContext>);
  static_assert(!HandsOutAMutableRunState<const RunContext>);
  static_assert(std::is_same_v<decltype(std::declval<const RunContext&>().run()), const RunState&>);
  // Its inputs are read-only whichever way it is held.
  static_assert(std::is_same_v<decltype((std::declval<RunContext&>().params)), const Parameters&>);
  static_assert(std::is_same_v<decltype((std::declval<RunContext&>().community)), const Community&>);
}

}  // namespace
}  // namespace orvane

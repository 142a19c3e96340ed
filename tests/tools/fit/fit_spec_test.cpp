// What --fit options mean, and the options refused with their reasons.

#include "fit_spec.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "config/keyword_table.hpp"

namespace orvane::fit {
namespace {

// Each row states what parse_fit_spec must report: the number of keywords matched and the range in
// its own coordinates, which are the logs of the bounds on a log scale and, for whole-number
// keywords, widened by a half on each side, so 5:20 gives 4.5 to 20.5 and log:1:100 gives log(0.5)
// to log(100.5).
TEST(FitSpec, AcceptedForms) {
  const struct {
    const char* spec;
    ParameterKind kind;
    std::size_t keywords;
    bool log_scale, whole;
    double low, high;
  } cases[] = {
      {"trans-prob-*=0.5:2", ParameterKind::kFactor, 16, false, false, 0.5, 2},
      {"trans-prob-1-?=0.5:2", ParameterKind::kFactor, 4, false, false, 0.5, 2},
      {"'trans-prob-1-1'=0.5:2", ParameterKind::kFactor, 1, false, false, 0.5, 2},
      {"'trans-prob-*'=log:0.5:2", ParameterKind::kFactor, 16, true, false, std::log(0.5), std::log(2.0)},
      {"reported=0.1:1", ParameterKind::kReported, 0, false, false, 0.1, 1},
      {"theta=0:1", ParameterKind::kKeyword, 1, false, false, 0, 1},
      {"theta=log:0.1:1", ParameterKind::kKeyword, 1, true, false, std::log(0.1), 0},
      {"initial-infectives=5:20", ParameterKind::kKeyword, 1, false, true, 4.5, 20.5},
      {"initial-infectives=log:1:100", ParameterKind::kKeyword, 1, true, true, std::log(0.5),
       std::log(100.5)},
  };
  for (const auto& c : cases) {
    const FitParameter p = parse_fit_spec(c.spec);
    EXPECT_EQ(p.kind, c.kind) << c.spec;
    EXPECT_EQ(p.keywords.size(), c.keywords) << c.spec;
    EXPECT_EQ(p.log_scale, c.log_scale) << c.spec;
    EXPECT_EQ(p.whole, c.whole) << c.spec;
    EXPECT_NEAR(p.low(), c.low, 1e-12) << c.spec;
    // A high of 0 in the table means the upper bound is not checked; the log-scale theta row
    // relies on this because log(1) is exactly 0.
    if (c.high != 0) {
      EXPECT_NEAR(p.high(), c.high, 1e-12) << c.spec;
    }
  }
  // The name is kept as written, quotes and all.
  EXPECT_EQ(parse_fit_spec("'trans-prob-1-1'=0.5:2").name, "'trans-prob-1-1'");
}

// Each malformed spec must throw FitError, and its message must contain the listed reason; being
// accepted counts as a failure.
TEST(FitSpec, RefusedWithTheReason) {
  const struct {
    const char* spec;
    const char* reason;
  } cases[] = {
      {"trans-prob-*", "write KEYWORD=LO:HI"},
      {"=1:2", "write KEYWORD=LO:HI"},
      {"trans-prob-*=1", "LO:HI"},
      {"trans-prob-*=a:2", "two numbers"},
      {"trans-prob-*=1:2x", "two numbers"},
      {"trans-prob-*=1:nan", "two numbers"},
      {"trans-prob-*=2:1", "LO must be below HI"},
      {"trans-prob-*=-1:2", "cannot be negative"},
      {"theta=log:0:1", "above 0"},
      {"reported=0:1", "(0, 1]"},
      {"reported=0.5:1.5", "(0, 1]"},
      {"no-such-keyword=1:2", "no keyword no-such-keyword"},
      {"'zzz*'=1:2", "matches no keyword"},
      {"title=1:2", "not a number"},
      {"seed=1:5", "sets seed itself"},
      {"simulations=1:5", "sets simulations itself"},
      {"hospitalization-given-illness=0:1", "takes 9 values; fit a factor"},
      {"initial-infectives=1.5:3", "whole numbers"},
      {"initial-infectives=log:0:3", "above 0"},
      {"trans-prob-[1\n]-1=1:2", "control character"},
      {"'trans-prob-1-1\t'=1:2", "control character"},
  };
  for (const auto& c : cases) {
    try {
      parse_fit_spec(c.spec);
      ADD_FAILURE() << c.spec << " was accepted";
    } catch (const FitError& e) {
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.spec << ": " << e.what();
      // Every refusal message is a single line, which the control-character cases depend on since
      // their spec itself holds a newline or tab.
      EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
  }
  // check_distinct refuses two parameters that touch the same keyword, as trans-prob-* and
  // trans-prob-2-2 do, and a repeated reported share, but allows trans-prob-1-* next to
  // trans-prob-2-*, which match disjoint keywords.
  EXPECT_THROW(check_distinct({parse_fit_spec("trans-prob-*=1:2"), parse_fit_spec("'trans-prob-2-2'=1:2")}),
               FitError);
  EXPECT_THROW(check_distinct({parse_fit_spec("reported=0.1:1"), parse_fit_spec("reported=0.2:1")}),
               FitError);
  EXPECT_NO_THROW(
      check_distinct({parse_fit_spec("trans-prob-1-*=1:2"), parse_fit_spec("trans-prob-2-*=1:2")}));
}

// apply_values maps one coordinate per parameter, in the order of `fits`, onto a copy of the base
// record.
TEST(FitSpec, ValuesReachTheRecord) {
  Parameters base;
  base.trans_prob[1][1] = 0.01f;
  base.trans_prob[4][4] = 0.02f;
  base.daycare_contact_rate = {5, 3};
  base.initial_infectives = 3;
  const std::vector<FitParameter> fits = {
      parse_fit_spec("trans-prob-*=0.5:2"), parse_fit_spec("reported=0.1:1"),
      parse_fit_spec("'daycare-contact-rate'=0:3"), parse_fit_spec("initial-infectives=1:50")};
  // The quoted daycare-contact-rate is fitted as a factor, so 1.5 scales both its values: 5
  // becomes 7.5 and 3 becomes 4.5, stored as 8 and 5.
  const Parameters p = apply_values(base, fits, {1.5, 0.4, 1.5, 12});
  // The expected value is the float product computed in double and narrowed, matching how the
  // record stores it.
  EXPECT_EQ(p.trans_prob[1][1], static_cast<float>(0.01f * 1.5));
  EXPECT_EQ(p.trans_prob[4][4], static_cast<float>(0.02f * 1.5));
  EXPECT_EQ(p.daycare_contact_rate[0], 8);  // 7.5 rounded half up
  EXPECT_EQ(p.daycare_contact_rate[1], 5);
  EXPECT_EQ(p.initial_infectives, 12);
  // A whole-number keyword's coordinate stands for the nearest whole number within the range.
  EXPECT_EQ(fits[3].value(11.49), 11);
  // Exactly half rounds up: 11.5 becomes 12.
  EXPECT_EQ(fits[3].value(11.5), 12);
  // 0.6 would round to 1 anyway, and 50.49 to 50; both lie at the ends of the 1:50 range.
  EXPECT_EQ(fits[3].value(0.6), 1);
  EXPECT_EQ(fits[3].value(50.49), 50);
  // 18 keywords change: the 16 trans-prob values, daycare-contact-rate and initial-infectives; the
  // reported share changes none.
  const std::vector<std::string> keywords = changed_keywords(fits);
  EXPECT_EQ(keywords.size(), 18u);
  EXPECT_EQ(keywords.front(), "initial-infectives");  // table order
}

}  // namespace
}  // namespace orvane::fit

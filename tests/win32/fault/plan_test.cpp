// The fault launcher's plans as VELTRIX_FAULT gives them: a text the seam
// misread would make every test that drives the launcher with it test
// something else, so each form is checked, and malformed texts are refused
// rather than half taken.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win32/fault_plan.hpp"

namespace {

namespace fault = vx::win32::fault;
using fault::Op;
using fault::Plan;

TEST(FaultPlan, ReadsEachForm) {
  const struct {
    const char* text;
    std::vector<Plan> plans;
  } cases[] = {
      {"recv:3:10054", {{.op = Op::recv, .first = 3, .last = 3, .effect = {.error = 10054}}}},
      {"send:1+:max=1", {{.op = Op::send, .first = 1, .last = 0, .effect = {.limit = 1}}}},
      {"send:2:max=0", {{.op = Op::send, .first = 2, .last = 2, .effect = {.limit = 0}}}},
      {"wsa_startup:1:10091;create_thread:1+:8",
       {{.op = Op::wsa_startup, .first = 1, .last = 1, .effect = {.error = 10091}},
        {.op = Op::create_thread, .first = 1, .last = 0, .effect = {.error = 8}}}},
  };
  for (const auto& c : cases) {
    const auto plans = fault::parse(c.text);
    ASSERT_TRUE(plans) << c.text;
    EXPECT_EQ(*plans, c.plans) << c.text;
  }
}

TEST(FaultPlan, RefusesMalformedTexts) {
  for (const char* text : {"", "recv", "recv:3", "recv:0:10054", "recv:3:0", "recv:-1:5", "recv:3+1:5",
                           "receive:3:10054", "recv:3:max=", "recv:3:max=x", "recv:3:10054;", "recv:3:10054:1"}) {
    EXPECT_FALSE(fault::parse(text)) << text;
  }
}

TEST(FaultPlan, TheFirstArmedPlanDecidesACall) {
  fault::disarm();
  ASSERT_TRUE(fault::arm({.op = Op::send, .first = 2, .last = 2, .effect = {.error = 10054}}));
  ASSERT_TRUE(fault::arm({.op = Op::send, .first = 1, .last = 0, .effect = {.limit = 1}}));
  EXPECT_EQ(fault::next(Op::send).limit, 1u);
  EXPECT_EQ(fault::next(Op::send).error, 10054u);
  EXPECT_EQ(fault::next(Op::send).limit, 1u);
  EXPECT_EQ(fault::next(Op::recv).error, 0u) << "another operation was touched";
  EXPECT_EQ(fault::calls(Op::send), 3u);
  fault::disarm();
  EXPECT_EQ(fault::calls(Op::send), 0u);
  EXPECT_EQ(fault::next(Op::send).limit, UINT32_MAX);
}

}  // namespace

// The one number reader of the sim's JSON: a text counts only when it is wholly a number.
#include "sim/sim_json.h"

#include <gtest/gtest.h>

namespace nv::sim {
namespace {

using json = nlohmann::ordered_json;

TEST(SimJson, IntegersFromNumbersAndWholeTexts) {
  const int kDef = -99;
  struct Case {
    json value;
    int want;
  } cases[] = {
      {12, 12},
      {-3, -3},
      {2.9, 2},  // a real counts toward zero
      {-2.9, -2},
      {"12", 12},
      {"-3", -3},
      {"0", 0},
      // Texts that are not wholly an integer are not one.
      {"12abc", kDef},
      {" 12", kDef},
      {"12 ", kDef},
      {"12.5", kDef},
      {"0x10", kDef},
      {"", kDef},
      {"abc", kDef},
      // Out of range and other kinds.
      {"99999999999", kDef},
      {3000000000LL, kDef},
      {-3000000000LL, kDef},
      {1e20, kDef},
      {nullptr, kDef},
      {true, kDef},
      {json::array({1}), kDef},
      {json::object(), kDef},
  };
  for (const auto& c : cases) EXPECT_EQ(IntOf(c.value, kDef), c.want) << c.value.dump();
}

TEST(SimJson, RealsFromNumbersAndWholeTexts) {
  const double kDef = -99.5;
  struct Case {
    json value;
    double want;
  } cases[] = {
      {12.5, 12.5},    {7, 7.0},   {"12.5", 12.5}, {"-0.25", -0.25}, {"1e3", 1000.0}, {"12abc", kDef},
      {"12.5 ", kDef}, {"", kDef}, {"nan", kDef},  {"inf", kDef},    {nullptr, kDef}, {false, kDef},
  };
  for (const auto& c : cases) EXPECT_EQ(NumOf(c.value, kDef), c.want) << c.value.dump();
}

TEST(SimJson, FieldsOfObjects) {
  const json o = {{"orders", "3"}, {"lines", "2abc"}, {"total", "18.5"}, {"empty", nullptr}};
  EXPECT_EQ(IntField(o, "orders", 0), 3);
  EXPECT_EQ(IntField(o, "lines", 5), 5);
  EXPECT_EQ(IntField(o, "missing", 5), 5);
  EXPECT_EQ(IntField(o, "empty", 5), 5);
  EXPECT_EQ(NumField(o, "total", 0), 18.5);
  EXPECT_EQ(NumField(o, "missing", 1.5), 1.5);
  // Not an object: every key is missing.
  EXPECT_EQ(IntField(json::array({1, 2}), "orders", 4), 4);
  EXPECT_EQ(NumField(json("3"), "total", 2.5), 2.5);
}

}  // namespace
}  // namespace nv::sim

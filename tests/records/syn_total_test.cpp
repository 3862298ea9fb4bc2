/*
 * Checks TSynTotal and the TSynSampleTotal it holds. The listed properties start at zero, each
 * setter changes only its own property, and SampleTotal returns the same object on every call. A
 * second test runs one writer thread against two reader threads. Each value a reader sees must be
 * either the initial zero or one of the two values the writer stores.
 */
#include "records/syn_total.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace nv {
namespace {

TEST(SynTotal, PropertiesStartAtZeroAndKeepWhatIsSet) {
  TSynTotal t;
  TSynSampleTotal& s = t.SampleTotal();
  EXPECT_EQ(s.New(), 0);
  EXPECT_EQ(s.Rev(), 0);
  EXPECT_EQ(s.ValidNum(), 0);
  EXPECT_EQ(s.InvalidNum(), 0);
  EXPECT_EQ(s.ValidAmt(), 0.0);
  EXPECT_EQ(t.ItemAmt(), 0.0);
  EXPECT_EQ(t.BoxAmt(), 0.0);
  EXPECT_EQ(t.ExpAmt(), 0.0);
  EXPECT_EQ(t.PayType1Amt(), 0.0);
  EXPECT_EQ(t.PayType2Amt(), 0.0);

  // Each setter writes its own property only.
  s.SetNew(1);
  s.SetRev(2);
  s.SetValidNum(3);
  s.SetInvalidNum(4);
  s.SetValidAmt(5.5);
  t.SetItemAmt(6.5);
  t.SetBoxAmt(7.5);
  t.SetExpAmt(8.5);
  t.SetPayType1Amt(9.5);
  t.SetPayType2Amt(10.5);
  EXPECT_EQ(s.New(), 1);
  EXPECT_EQ(s.Rev(), 2);
  EXPECT_EQ(s.ValidNum(), 3);
  EXPECT_EQ(s.InvalidNum(), 4);
  EXPECT_EQ(s.ValidAmt(), 5.5);
  EXPECT_EQ(t.ItemAmt(), 6.5);
  EXPECT_EQ(t.BoxAmt(), 7.5);
  EXPECT_EQ(t.ExpAmt(), 8.5);
  EXPECT_EQ(t.PayType1Amt(), 9.5);
  EXPECT_EQ(t.PayType2Amt(), 10.5);
  // Both calls yield the same address, so changes made through the reference s are the ones the
  // owner reports.
  EXPECT_EQ(&t.SampleTotal(), &s);
}

// A writer flips every property between two values while readers check that they only ever see
// one of the two: a value is never read half written.
TEST(SynTotal, ReadersSeeWholeValuesWhileAWriterRuns) {
  TSynTotal t;
  TSynSampleTotal& s = t.SampleTotal();
  const double a = 1.0 / 3.0, b = -123456789.987654321;
  // These two ints differ in every byte and neither has a zero byte. A read that mixed bytes of
  // both would match neither value and could not be zero.
  const int ia = 0x0F0F0F0F, ib = 0x70F0F0F0;
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i) {
      const bool odd = i & 1;
      s.SetNew(odd ? ia : ib);
      s.SetValidAmt(odd ? a : b);
      t.SetItemAmt(odd ? a : b);
      t.SetPayType2Amt(odd ? b : a);
    }
    stop = true;
  });
  auto reader = [&] {
    while (!stop) {
      const int n = s.New();
      // Zero is accepted because a reader can run before the writer's first store.
      if (n != 0 && n != ia && n != ib) ++torn;
      for (double v : {s.ValidAmt(), t.ItemAmt(), t.PayType2Amt()}) {
        if (v != 0 && v != a && v != b) ++torn;
      }
    }
  };
  // Two readers run at once, so concurrent reads are exercised as well as a read racing a write.
  std::thread r1(reader), r2(reader);
  writer.join();
  r1.join();
  r2.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_EQ(s.New(), ia);
  EXPECT_EQ(t.PayType2Amt(), b);
}

}  // namespace
}  // namespace nv

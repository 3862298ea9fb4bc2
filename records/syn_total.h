// Order counters and amounts written by the sync thread and read by the windows. Each property is
// read and written whole under its own guard; a set of properties read one after the other may
// mix two updates.
#pragma once

#include <atomic>
#include <memory>

namespace nv {

class TSynSampleTotal {
 public:
  TSynSampleTotal() = default;
  TSynSampleTotal(const TSynSampleTotal&) = delete;
  TSynSampleTotal& operator=(const TSynSampleTotal&) = delete;

  int New() const { return FNew.load(); }  // new orders
  void SetNew(int aValue) { FNew.store(aValue); }
  int Rev() const { return FRev.load(); }  // accepted orders (state 4)
  void SetRev(int aValue) { FRev.store(aValue); }
  int ValidNum() const { return FValidNum.load(); }
  void SetValidNum(int aValue) { FValidNum.store(aValue); }
  int InvalidNum() const { return FInvalidNum.load(); }
  void SetInvalidNum(int aValue) { FInvalidNum.store(aValue); }
  double ValidAmt() const { return FValidAmt.load(); }  // amount of the valid orders
  void SetValidAmt(double aValue) { FValidAmt.store(aValue); }

 private:
  std::atomic<int> FNew{0};
  std::atomic<int> FRev{0};
  std::atomic<int> FValidNum{0};
  std::atomic<int> FInvalidNum{0};
  std::atomic<double> FValidAmt{0};
};

class TSynTotal {
 public:
  TSynTotal() : FSampleTotal(std::make_unique<TSynSampleTotal>()) {}
  TSynTotal(const TSynTotal&) = delete;
  TSynTotal& operator=(const TSynTotal&) = delete;

  TSynSampleTotal& SampleTotal() { return *FSampleTotal; }
  const TSynSampleTotal& SampleTotal() const { return *FSampleTotal; }

  double ItemAmt() const { return FItemAmt.load(); }  // goods
  void SetItemAmt(double aValue) { FItemAmt.store(aValue); }
  double BoxAmt() const { return FBoxAmt.load(); }  // packing boxes
  void SetBoxAmt(double aValue) { FBoxAmt.store(aValue); }
  double ExpAmt() const { return FExpAmt.load(); }  // delivery fees
  void SetExpAmt(double aValue) { FExpAmt.store(aValue); }
  double PayType1Amt() const { return FPayType1Amt.load(); }  // cash on delivery
  void SetPayType1Amt(double aValue) { FPayType1Amt.store(aValue); }
  double PayType2Amt() const { return FPayType2Amt.load(); }  // paid online
  void SetPayType2Amt(double aValue) { FPayType2Amt.store(aValue); }

 private:
  std::unique_ptr<TSynSampleTotal> FSampleTotal;
  std::atomic<double> FItemAmt{0};
  std::atomic<double> FBoxAmt{0};
  std::atomic<double> FExpAmt{0};
  std::atomic<double> FPayType1Amt{0};
  std::atomic<double> FPayType2Amt{0};
};

}  // namespace nv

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

  int New() const;  // new orders
  void SetNew(int aValue);
  int Rev() const;  // accepted orders (state 4)
  void SetRev(int aValue);
  int ValidNum() const;
  void SetValidNum(int aValue);
  int InvalidNum() const;
  void SetInvalidNum(int aValue);
  double ValidAmt() const;  // amount of the valid orders
  void SetValidAmt(double aValue);

 private:
  std::atomic<int> FNew{0};
  std::atomic<int> FRev{0};
  std::atomic<int> FValidNum{0};
  std::atomic<int> FInvalidNum{0};
  std::atomic<double> FValidAmt{0};
};

class TSynTotal {
 public:
  TSynTotal();
  TSynTotal(const TSynTotal&) = delete;
  TSynTotal& operator=(const TSynTotal&) = delete;

  TSynSampleTotal& SampleTotal() { return *FSampleTotal; }
  const TSynSampleTotal& SampleTotal() const { return *FSampleTotal; }

  double ItemAmt() const;  // goods
  void SetItemAmt(double aValue);
  double BoxAmt() const;  // packing boxes
  void SetBoxAmt(double aValue);
  double ExpAmt() const;  // delivery fees
  void SetExpAmt(double aValue);
  double PayType1Amt() const;  // cash on delivery
  void SetPayType1Amt(double aValue);
  double PayType2Amt() const;  // paid online
  void SetPayType2Amt(double aValue);

 private:
  std::unique_ptr<TSynSampleTotal> FSampleTotal;
  std::atomic<double> FItemAmt{0};
  std::atomic<double> FBoxAmt{0};
  std::atomic<double> FExpAmt{0};
  std::atomic<double> FPayType1Amt{0};
  std::atomic<double> FPayType2Amt{0};
};

}  // namespace nv

/*
 * Accessors of the order totals, each a single load or store on one atomic with no locks.
 * TSynTotal holds its TSynSampleTotal through a unique_ptr.
 */
#include "records/syn_total.h"

namespace nv {

// Each property is one atomic value: a reader always sees a whole value, never half of a write.

int TSynSampleTotal::New() const {
  return FNew.load();
}
void TSynSampleTotal::SetNew(int aValue) {
  FNew.store(aValue);
}
int TSynSampleTotal::Rev() const {
  return FRev.load();
}
void TSynSampleTotal::SetRev(int aValue) {
  FRev.store(aValue);
}
int TSynSampleTotal::ValidNum() const {
  return FValidNum.load();
}
void TSynSampleTotal::SetValidNum(int aValue) {
  FValidNum.store(aValue);
}
int TSynSampleTotal::InvalidNum() const {
  return FInvalidNum.load();
}
void TSynSampleTotal::SetInvalidNum(int aValue) {
  FInvalidNum.store(aValue);
}
double TSynSampleTotal::ValidAmt() const {
  return FValidAmt.load();
}
void TSynSampleTotal::SetValidAmt(double aValue) {
  FValidAmt.store(aValue);
}
double TSynTotal::ItemAmt() const {
  return FItemAmt.load();
}
void TSynTotal::SetItemAmt(double aValue) {
  FItemAmt.store(aValue);
}
double TSynTotal::BoxAmt() const {
  return FBoxAmt.load();
}
void TSynTotal::SetBoxAmt(double aValue) {
  FBoxAmt.store(aValue);
}
double TSynTotal::ExpAmt() const {
  return FExpAmt.load();
}
void TSynTotal::SetExpAmt(double aValue) {
  FExpAmt.store(aValue);
}
double TSynTotal::PayType1Amt() const {
  return FPayType1Amt.load();
}
void TSynTotal::SetPayType1Amt(double aValue) {
  FPayType1Amt.store(aValue);
}
double TSynTotal::PayType2Amt() const {
  return FPayType2Amt.load();
}
void TSynTotal::SetPayType2Amt(double aValue) {
  FPayType2Amt.store(aValue);
}

// The sample totals are made here, so SampleTotal() always has an object to dereference for as
// long as the TSynTotal lives.
TSynTotal::TSynTotal() : FSampleTotal(std::make_unique<TSynSampleTotal>()) {}

}  // namespace nv

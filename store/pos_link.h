// IPosLink: the POS side of the store — the POS back office's master data, the posting of orders
// into it and the kitchen-print request — declared here and implemented in pos/ (TPosLink). The
// core installs one at start-up (TNVO2ODM::SetPosLink); the store's POS operations of the same names
// forward to it, so the store links without the POS module and a store without one says so.
#pragma once

#include <cstddef>
#include <string>

#include "records/catalogue_records.h"

namespace nv {

class TNVO2ODM;
class TWorkQueue;

class IPosLink {
 public:
  virtual ~IPosLink() = default;

  // ---- master data (results as the store's operations of the same names document them) ----
  virtual int soft_getbranchlist(TNVO2ODM& aDM, const std::string& aSoftId, TSoftbranchList& aList,
                                 std::string& aErro) = 0;
  virtual int soft_getoperlist(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                               TSoftOperList& aList, std::string& aErro) = 0;
  virtual int soft_getposlist(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                              TSoftPosList& aList, std::string& aErro) = 0;
  virtual int soft_getposno(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                            std::string& aPosNo, std::string& aErro) = 0;
  virtual bool soft_copyitemcls(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                                const std::string& aClsNo, std::string& aErro) = 0;
  virtual bool soft_copyitem(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                             const std::string& aItemNo, std::string& aErro) = 0;
  virtual bool GetSoftItemClsList(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                                  TDataSet& aItemClsList, std::string& aErro) = 0;
  virtual bool GetSoftItemList(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                               const std::string& aClsNo, const std::string& aItemLike, TDataSet& aItemList,
                               std::string& aErro) = 0;

  // ---- the POS side of an order's state change: aKind 0 sale, 1 return, -1 nothing to post; the
  // procedure and message prefix are those of products that post through their package ----
  virtual int PostOrder(TNVO2ODM& aDM, int aKind, const char* aProc, const char* aPrefix, int aPlatId,
                        const std::string& aOrderId, std::string& aErro) = 0;
  virtual int soft_order_kitchen_print(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                                       const std::string& aBranchNo, const std::string& aPosNo,
                                       const std::string& aOperId, const std::string& aOrderId, std::string& aErro) = 0;

  // ---- start-up and shut-down ----
  // The POS data fix run when a pine POS product's store is opened (always true).
  virtual bool DBUpgrader(TNVO2ODM& aDM, std::string& aErro) = 0;
  // The kitchen tickets waiting for the print service, and their end: waits up to aWaitMs and logs
  // each ticket left unsent.
  virtual TWorkQueue& KitchenPrints() = 0;
  virtual void StopKitchenPrints(int aWaitMs) = 0;
};

}  // namespace nv

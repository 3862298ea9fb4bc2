// TPosLink: the POS module's side of the store (store/pos_link.h). It owns what the POS side keeps
// between calls: the kitchen tickets waiting for the print service, the lock that lets one posting
// at a time use the upload file's connection, and the index of the sheets already read from it
// (for the search of a sheet whose mark on the order was lost). One per store; the core installs it.
#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "foundation/work_queue.h"
#include "store/pos_link.h"

namespace nv {

class TPosLink final : public IPosLink {
 public:
  int soft_getbranchlist(TNVO2ODM& aDM, const std::string& aSoftId, TSoftbranchList& aList,
                         std::string& aErro) override;
  int soft_getoperlist(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo, TSoftOperList& aList,
                       std::string& aErro) override;
  int soft_getposlist(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo, TSoftPosList& aList,
                      std::string& aErro) override;
  int soft_getposno(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo, std::string& aPosNo,
                    std::string& aErro) override;
  bool soft_copyitemcls(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                        const std::string& aClsNo, std::string& aErro) override;
  bool soft_copyitem(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                     const std::string& aItemNo, std::string& aErro) override;
  bool GetSoftItemClsList(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                          TDataSet& aItemClsList, std::string& aErro) override;
  bool GetSoftItemList(TNVO2ODM& aDM, const std::string& aSoftId, const std::string& aBranchNo,
                       const std::string& aClsNo, const std::string& aItemLike, TDataSet& aItemList,
                       std::string& aErro) override;
  int PostOrder(TNVO2ODM& aDM, int aKind, const char* aProc, const char* aPrefix, int aPlatId,
                const std::string& aOrderId, std::string& aErro) override;
  int soft_order_kitchen_print(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                               const std::string& aBranchNo, const std::string& aPosNo, const std::string& aOperId,
                               const std::string& aOrderId, std::string& aErro) override;
  bool DBUpgrader(TNVO2ODM& aDM, std::string& aErro) override;
  TWorkQueue& KitchenPrints() override { return FKitchenPrints; }
  void StopKitchenPrints(int aWaitMs) override;

  // The link of a store that has this module's link installed.
  static TPosLink& Of(TNVO2ODM& aDM);

  // One posting at a time: the upload file's transaction spans several statements on one shared
  // connection, so a second posting must not run its statements inside the first one's transaction.
  std::mutex& PostingLock() { return FPostingLock; }

  // The sheets of a till's day (one sheet-number prefix) in one POS table, by sheet number: read
  // once, then only the sheets numbered above the highest read before (a till's numbers grow through
  // its day). Only under PostingLock.
  struct TIndexedSheet {
    std::string Type, Frm, Memo;
  };
  struct TPrefixSheets {
    std::string Highest;
    std::map<std::string, TIndexedSheet> Sheets;
    // Each "[...," of a memo (from a '[' to the next ','), with the sheets whose memo has it: a memo
    // holds "[" + order id + "," where a '[' starts exactly that text.
    std::map<std::string, std::set<std::string>> Marks;
  };
  std::map<std::string, TPrefixSheets>& SheetIndex() { return FSheetIndex; }

 private:
  TWorkQueue FKitchenPrints;
  std::mutex FPostingLock;
  std::map<std::string, TPrefixSheets> FSheetIndex;
};

}  // namespace nv

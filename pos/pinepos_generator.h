// TPinePosGenerator: writes a pine POS data folder ("PosData/Down.pos" and "PosData/Up.pos", both
// SQLite) holding a small but complete shop, so the client, its tests and the demo can run against
// the pine POS route without the POS itself. Down.pos carries the master data the client reads
// (branches, operators, tills, parameters, categories, items, pictures); Up.pos carries the shift
// table and the empty sheet tables the client posts into.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/date_time.h"

namespace nv {

struct TPinePosGenOptions {
  // The pine POS installation folder; the files go to Folder + "PosData/".
  std::string Folder;
  // Open a POS shift (a current row in "pos_deal"); without it postings stop with the shift message.
  bool OpenShift = true;
  // 0 keeps the catalogue's list prices; any other value varies prices and barcode tails
  // reproducibly (the same seed gives the same files).
  uint32_t Seed = 0;
  // The POS product id every row is keyed by.
  int SoftId = 1;
  // Start time of the open shift; 0 = now.
  TDateTime ShiftStart = 0;
  // Replace existing files; without it existing files stop the generator.
  bool Replace = false;
  // Create the tables without column types, as a POS may (SQLite then keeps every value as it was
  // written: 7 and '7' are different values).
  bool Typeless = false;
};

class TPinePosGenerator {
 public:
  // The shop's fixed facts, for callers that want to refer to them.
  static constexpr const char* kBranchNo = "0001";
  static constexpr const char* kTillNo = "01";
  static constexpr int kActiveItemCount = 30;

  // Creates both files. False with a message in aErro when a folder or file cannot be written.
  static bool Generate(const TPinePosGenOptions& aOptions, std::string& aErro);
  // The table definitions alone (used when a test needs an empty file of the same shape).
  static bool CreateDownSchema(const std::string& aFile, std::string& aErro);
  static bool CreateUpSchema(const std::string& aFile, std::string& aErro);
};

}  // namespace nv

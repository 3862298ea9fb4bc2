// TPinePOSHelper: the POS link's work on the pine POS files ("PosData/Down.pos", "PosData/Up.pos").
#pragma once

#include <string>

namespace nv {

class TNVO2ODM;

class TPinePOSHelper {
 public:
  // The data fix run at every start of a pine POS product: empty item barcodes of the store are
  // filled from the POS master data. Failed updates are logged; the result is always true.
  static bool DBUpgrader(TNVO2ODM& aDM, std::string& aErro);

  // ---- order posting into "Up.pos" ----
  // Posts the order as a sale (aType 0) or a return (1): 1 done or nothing to do, -1 failed (the
  // upload file is then unchanged). The kitchen ticket then goes out on the POS link's queue;
  // only an unconfigured print service is reported in aErro.
  static int soft_order_create(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                               const std::string& aPosNo, const std::string& aOperId, const std::string& aOrderId,
                               std::string& aErro);
  // The next sheet number of the day for the product, branch and till: 1, or -1 with a message.
  static int soft_getnewflowno(TNVO2ODM& aDM, int aSoftId, const std::string& aBranchNo, const std::string& aOperDate,
                               const std::string& aJh, std::string& aNewflowNo, std::string& aErro);
  // Sends the posted sheet of the order to the kitchen-print service; the transport's result (1 success).
  static int soft_order_kitchen_print(TNVO2ODM& aDM, int aType, int aPlatId, const std::string& aSoftId,
                                      const std::string& aBranchNo, const std::string& aPosNo,
                                      const std::string& aOperId, const std::string& aOrderId, std::string& aErro);
};

}  // namespace nv

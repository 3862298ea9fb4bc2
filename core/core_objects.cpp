/*
 * Builds the process-wide globals in dependency order (bridge, session state, totals, store with
 * POS link, library, facade). It frees them in reverse after setting AppTag 9 and stopping the
 * facade's workers, and nulls each global as its object goes.
 */
#include "core/core_objects.h"

#include "core/nvo2o.h"
#include "core/nvo2o_lib.h"
#include "pos/pos_link.h"
#include "records/syn_data.h"
#include "records/syn_total.h"
#include "store/nvo2o_dm.h"

namespace nv {

TCoreObjects::TCoreObjects(IUiBridge* aBridge) : FBridge(aBridge) {
  GUiBridge = aBridge;
  FSyn = std::make_unique<TSynData>();
  GSyn = FSyn.get();
  FTotal1 = std::make_unique<TSynSampleTotal>();
  FTotal2 = std::make_unique<TSynSampleTotal>();
  GSampleTotal1 = FTotal1.get();
  GSampleTotal2 = FTotal2.get();
  FDM = std::make_unique<TNVO2ODM>();
  FDM->SetPosLink(std::make_unique<TPosLink>());
  GDM = FDM.get();
  FLib = std::make_unique<TNVO2OLib>();
  GO2OLib = FLib.get();
  FO2O = std::make_unique<TNVO2O>();
  GO2O = FO2O.get();
}

TCoreObjects::~TCoreObjects() {
  if (GSyn) GSyn->SetAppTag(9);
  FO2O->StopWorkers();
  FO2O.reset();
  GO2O = nullptr;
  FLib.reset();  // stops the ticket and kitchen-print queues, disconnects the store
  GO2OLib = nullptr;
  FDM.reset();
  GDM = nullptr;
  GSampleTotal1 = nullptr;
  GSampleTotal2 = nullptr;
  FTotal1.reset();
  FTotal2.reset();
  GSyn = nullptr;
  FSyn.reset();
  // The bridge global is cleared only if it still points at this core's bridge.
  if (GUiBridge == FBridge) GUiBridge = nullptr;
}

}  // namespace nv

// TCoreObjects: the owner of the client's process-wide objects. It creates them in one fixed order
// and frees them in the reverse order, so every start-up (the headless program, the windows, the
// tests) builds the same core the same way:
//   1. the UI bridge the core reaches the windows through (GUiBridge, given, not owned);
//   2. the session state GSyn and the day's totals GSampleTotal1/GSampleTotal2;
//   3. the store GDM with its POS link;
//   4. the core library GO2OLib (reads "NVWMConfig.ini", creates the service clients);
//   5. the core facade GO2O (the notification thread and the three sync workers, idle).
// Freeing stops the workers first, so no thread outlives what it uses.
#pragma once

#include <memory>

namespace nv {

class IUiBridge;
class TSynData;
class TSynSampleTotal;
class TNVO2ODM;
class TNVO2OLib;
class TNVO2O;

class TCoreObjects {
 public:
  // aBridge may be null (no window and no headless loop: display calls run on the caller's thread).
  explicit TCoreObjects(IUiBridge* aBridge);
  ~TCoreObjects();
  TCoreObjects(const TCoreObjects&) = delete;
  TCoreObjects& operator=(const TCoreObjects&) = delete;

  TNVO2O& O2O() { return *FO2O; }
  TNVO2OLib& Lib() { return *FLib; }

 private:
  IUiBridge* FBridge;
  std::unique_ptr<TSynData> FSyn;
  std::unique_ptr<TSynSampleTotal> FTotal1;
  std::unique_ptr<TSynSampleTotal> FTotal2;
  std::unique_ptr<TNVO2ODM> FDM;
  std::unique_ptr<TNVO2OLib> FLib;
  std::unique_ptr<TNVO2O> FO2O;
};

}  // namespace nv

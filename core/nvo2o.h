// TNVO2O (GO2O): the facade the windows call. It creates the core library, the notification
// thread and the three sync workers.
#pragma once

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace nv {

class TO2OSync;
class TTipsThread;

class TNVO2O {
 public:
  TNVO2O();
  ~TNVO2O();  // ends the workers and frees the core library
  TNVO2O(const TNVO2O&) = delete;
  TNVO2O& operator=(const TNVO2O&) = delete;

  void Init() { FIsInited = true; }
  bool IsInited() const { return FIsInited; }

  bool QYXLogin(const std::string& aWmId, const std::string& aWmKey, const std::string& aSoftId,
                const std::string& aBranchNo, const std::string& aBranchName, const std::string& aPosNo,
                std::string& aErro);
  bool QYXRegister() { return false; }
  bool ShopRegister(int aPlatId, std::string& aErro);
  bool ShopBind(int aPlatId, std::string& aErro);
  bool ShopUnBind(int aPlatId, std::string& aErro);

  int64_t State(int aPlatId) const;
  bool Start(int aPlatId);
  bool Stop(int aPlatId);
  void AdpterTotal();

  // The order puller and the two uploaders (tests reach them).
  TO2OSync* Puller() const { return FSyncs.empty() ? nullptr : FSyncs[0].get(); }
  const std::vector<std::unique_ptr<TO2OSync>>& Syncs() const { return FSyncs; }
  // The notification thread: created suspended, resumed by the first successful login.
  TTipsThread* TipsThread() const { return FTipsThread.get(); }
  // Ends every worker and waits for them (GSyn.AppTag is set to 9 first by the caller).
  void StopWorkers();

 private:
  bool FIsInited = false;
  std::unique_ptr<TTipsThread> FTipsThread;
  std::vector<std::unique_ptr<TO2OSync>> FSyncs;
  std::thread FTotalThread;
};

extern TNVO2O* GO2O;

}  // namespace nv

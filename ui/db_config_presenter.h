// TNVDBConfig's logic: which POS product this till is docked to and how its database is reached.
// The connection test runs off the UI thread. Products that may keep their store in the embedded
// database offer it as the first choice; SQL Server products always test their server.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ui/client_core.h"
#include "ui/task_runner.h"

namespace nv {

enum class TDBField { Host, User, Pswd, Name, SoftPath, PrintUrl };

struct TDBFields {
  std::string Host, User, Pswd, Name, SoftPath, PrintUrl;
};

class IDBConfigView {
 public:
  virtual ~IDBConfigView() = default;
  virtual void SetProducts(const std::vector<std::string>& aTitles, int aSelected, bool aLocked) = 0;
  // aEngineChoice: the embedded/SQL Server choice is offered; aServer: the server fields show.
  virtual void ShowPanel(bool aVisible, bool aEngineChoice, bool aEmbedded, bool aServer, bool aSoftPath,
                         bool aPrintUrl) = 0;
  virtual void SetFields(const TDBFields& aFields, const std::string& aPathHint) = 0;
  virtual TDBFields Fields() const = 0;
  virtual void Focus(TDBField aField) = 0;
  virtual void SetBusy(bool aBusy, const std::string& aText) = 0;
  virtual void MsgBox(const std::string& aText, const std::string& aTitle) = 0;
  virtual void Accept() = 0;
};

class TDBConfigPresenter {
 public:
  TDBConfigPresenter(IDBConfigView& aView, IClientCore& aCore, ITaskRunner& aRunner);
  ~TDBConfigPresenter();

  // The products offered, in order (key, title).
  static const std::vector<std::pair<std::string, std::string>>& Products();
  // Where a pine POS product is looked for when no folder is stored.
  static std::vector<std::string> DefaultSoftPaths(const std::string& aKey);
  // The local kitchen print service.
  static constexpr const char* kDefaultPrintSvrUrl = "http://127.0.0.1:7788/PrintSrv";

  void OnOpen(bool aLockProduct);
  void OnProductChanged(int aIndex);
  void OnEngineChanged(bool aEmbedded);
  void OnEnter(TDBField aField);
  void OnOK();
  void OnPathHintDoubleClick();

  int Selected() const { return FIndex; }
  bool Embedded() const { return FEmbedded; }
  bool Busy() const { return FBusy; }

 private:
  void Apply(int aIndex);
  void Save(const TDBFields& aFields);
  void Refuse(const std::string& aText, TDBField aField);

  IDBConfigView& FView;
  IClientCore& FCore;
  ITaskRunner& FRunner;
  int FIndex = -1;
  bool FEmbedded = false;
  bool FBusy = false;
  std::string FHintPath;
  std::shared_ptr<bool> FAlive;
};

}  // namespace nv

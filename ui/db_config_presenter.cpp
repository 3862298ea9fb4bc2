/*
 * Drives the database settings dialog: it reads the product list from a comma-separated table,
 * fills the view from per-product ini values, checks the input and writes it back. OnOpen and
 * OnProductChanged both go through Apply, which records the chosen index in FIndex and the engine
 * in FEmbedded; OnEngineChanged, OnEnter, OnOK and Save all rely on those two fields. For a server
 * engine OnOK tests the connection on the task runner and saves only from the completion callback,
 * while FBusy ignores further OKs. That callback first checks FAlive, which the destructor clears.
 */
#include "ui/db_config_presenter.h"

#include "foundation/nv_const.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "store/nvo2o_dm.h"

namespace nv {

namespace {

// The product's default database name: the part of the key after its second "_".
std::string DefaultDbName(const std::string& aKey) {
  // Example: "db_pineposfood_nvwaimai" has its underscores at 2 and 14, so the result is
  // "nvwaimai"; a key with fewer than two underscores yields "".
  const size_t first = aKey.find('_');
  if (first == std::string::npos) return "";
  const size_t second = aKey.find('_', first + 1);
  return second == std::string::npos ? "" : aKey.substr(second + 1);
}

}  // namespace

TDBConfigPresenter::TDBConfigPresenter(IDBConfigView& aView, IClientCore& aCore, ITaskRunner& aRunner)
    : FView(aView), FCore(aCore), FRunner(aRunner), FAlive(std::make_shared<bool>(true)) {}

TDBConfigPresenter::~TDBConfigPresenter() {
  *FAlive = false;
}

const std::vector<std::pair<std::string, std::string>>& TDBConfigPresenter::Products() {
  // Built on the first call and kept for the process. Pieces are split on the first "=", so
  // "k=v=w" gives key "k" and title "v=w"; pieces without "=" are dropped.
  static const std::vector<std::pair<std::string, std::string>> kList = [] {
    std::vector<std::pair<std::string, std::string>> list;
    for (const auto& pair : SplitString(TNVConst::SoftTable(), ",")) {
      const size_t eq = pair.find('=');
      if (eq != std::string::npos) list.emplace_back(pair.substr(0, eq), pair.substr(eq + 1));
    }
    return list;
  }();
  return kList;
}

std::vector<std::string> TDBConfigPresenter::DefaultSoftPaths(const std::string& aKey) {
  const std::string name = SameText(aKey, "db_pineposfood_nvwaimai") ? "松岭POS快餐" : "松岭POS";
  const std::string root = platform::SysRoot();
  // "" and "/" give no prefix and one trailing slash is stripped, so "/mnt/" and "/mnt" both lead
  // to "/mnt/opt/...", and "/" leads to "/opt/...".
  const std::string base =
      root.empty() || root == "/" ? "" : (root.back() == '/' ? root.substr(0, root.size() - 1) : root);
  // Order matters: Apply takes the first candidate that exists, and shows the first one as the
  // hint when none exists.
  return {base + "/opt/禾川软件/" + name + "/", base + "/srv/禾川软件/" + name + "/"};
}

void TDBConfigPresenter::OnOpen(bool aLockProduct) {
  std::vector<std::string> titles;
  int selected = -1;
  const std::string current = FCore.SoftVer();
  for (size_t i = 0; i < Products().size(); ++i) {
    titles.push_back(Products()[i].second);
    // The match is case-insensitive. With no match, selected stays -1, nothing is locked and Apply
    // hides the panel.
    if (SameText(Products()[i].first, current)) selected = static_cast<int>(i);
  }
  FView.SetProducts(titles, selected, aLockProduct && selected >= 0);
  Apply(selected);
  // Only when the dialog opens: moving through the product list with the keys keeps the focus there.
  if (FIndex >= 0) FView.Focus(FEmbedded ? TDBField::SoftPath : TDBField::Host);
}

void TDBConfigPresenter::OnProductChanged(int aIndex) {
  Apply(aIndex);
}

void TDBConfigPresenter::Apply(int aIndex) {
  // A key not starting with "db" still leaves FIndex set, so the other handlers see a product
  // while the panel is hidden.
  FIndex = aIndex;
  if (aIndex < 0 || aIndex >= static_cast<int>(Products().size())) {
    FIndex = -1;
    FView.ShowPanel(false, false, false, false, false, false);
    return;
  }
  const std::string& key = Products()[aIndex].first;
  if (!StartsWith(LowerCase(key), "db")) {
    FView.ShowPanel(false, false, false, false, false, false);
    return;
  }
  const bool pine = ContainsText(key, "_pinepos");
  const bool food = SameText(key, "db_pineposfood_nvwaimai");
  const bool choice = TNVO2ODM::AllowsSqliteStore(key);
  std::string engine = LowerCase(FCore.ReadIni(setting::DBEngine, key));
  if (engine.empty()) engine = TNVO2ODM::DefaultEngine(key);
  // A stored "sqlite" counts only for products that allow the choice; otherwise the server fields
  // show.
  FEmbedded = choice && engine == "sqlite";

  TDBFields f;
  f.Host = FCore.ReadIni(setting::DBHost, key);
  f.User = FCore.ReadIni(setting::DBUser, key);
  f.Pswd = Trim(FCore.OpenDbPassword(FCore.ReadIni(setting::DBPswd, key)));
  // A stored name counts; without one the product's own database name is offered.
  f.Name = FCore.IniIsSet(setting::DBName, key) ? FCore.ReadIni(setting::DBName, key) : "";
  const std::string defName = DefaultDbName(key);
  // A stored name is kept only when it contains the default name. For this food key, "nvwaimai_2"
  // stays, while "shop" or an unset name becomes "nvwaimai".
  if (f.Name.empty() || f.Name.find(defName) == std::string::npos) f.Name = defName;
  std::string hint;
  FHintPath.clear();
  if (pine) {
    // A stored folder wins; only an empty one is filled from an existing candidate. FHintPath is
    // set either way.
    f.SoftPath = FCore.ReadIni(setting::DBSoftPath, key);
    const auto candidates = DefaultSoftPaths(key);
    FHintPath = candidates.front();
    for (const auto& c : candidates) {
      if (FCore.DirectoryExists(c)) {
        FHintPath = c;
        if (f.SoftPath.empty()) f.SoftPath = c;
        break;
      }
    }
    hint = "松岭软件安装目录，如：\"" + FHintPath + "\"";
  }
  if (food) {
    f.PrintUrl = FCore.ReadIni(setting::DBPineposPrintSvrUrl, key);
    if (f.PrintUrl.empty()) f.PrintUrl = kDefaultPrintSvrUrl;
  }
  FView.ShowPanel(true, choice, FEmbedded, !FEmbedded, pine, food);
  FView.SetFields(f, hint);
}

void TDBConfigPresenter::OnEngineChanged(bool aEmbedded) {
  if (FIndex < 0) return;
  const std::string& key = Products()[FIndex].first;
  // Products without the choice are forced back to the server engine, whatever the view sends.
  if (!TNVO2ODM::AllowsSqliteStore(key)) aEmbedded = false;
  FEmbedded = aEmbedded;
  FView.ShowPanel(true, TNVO2ODM::AllowsSqliteStore(key), FEmbedded, !FEmbedded, ContainsText(key, "_pinepos"),
                  SameText(key, "db_pineposfood_nvwaimai"));
}

void TDBConfigPresenter::OnEnter(TDBField aField) {
  switch (aField) {
    case TDBField::Host:
      return FView.Focus(TDBField::User);
    case TDBField::User:
      return FView.Focus(TDBField::Pswd);
    case TDBField::Pswd:
      return FView.Focus(TDBField::Name);
    case TDBField::Name:
      if (FIndex >= 0 && ContainsText(Products()[FIndex].first, "_pinepos")) FView.Focus(TDBField::SoftPath);
      return;
    default:
      return;
  }
}

void TDBConfigPresenter::OnPathHintDoubleClick() {
  if (FHintPath.empty()) return;
  // Only the folder is replaced; the other fields are read back so unsaved edits survive.
  TDBFields f = FView.Fields();
  f.SoftPath = FHintPath;
  FView.SetFields(f, "松岭软件安装目录，如：\"" + FHintPath + "\"");
}

void TDBConfigPresenter::Refuse(const std::string& aText, TDBField aField) {
  FView.MsgBox(aText, "消息");
  FView.Focus(aField);
}

void TDBConfigPresenter::OnOK() {
  if (FBusy) return;
  if (FIndex < 0) return FView.MsgBox("请选择对接的软件版本！", "消息");
  const std::string key = Products()[FIndex].first;
  const std::string title = Products()[FIndex].second;
  // Written before any check, so the product stays stored even when a check below refuses.
  FCore.WriteIni(setting::SoftVer, key);
  TDBFields f = FView.Fields();
  for (std::string* s : {&f.Host, &f.User, &f.Pswd, &f.Name, &f.SoftPath, &f.PrintUrl}) *s = Trim(*s);
  const bool pine = ContainsText(key, "_pinepos");
  const bool food = SameText(key, "db_pineposfood_nvwaimai");

  // The checks that need no server come first, so a wrong folder is not found only after a slow
  // connection attempt.
  auto localChecks = [&]() -> bool {
    if (pine) {
      if (f.SoftPath.empty()) {
        Refuse("请设置“" + title + "”的安装目录！", TDBField::SoftPath);
        return false;
      }
      if (!FCore.DirectoryExists(f.SoftPath)) {
        Refuse("设置的目录“" + f.SoftPath + "”不存在！", TDBField::SoftPath);
        return false;
      }
    }
    if (food && f.PrintUrl.empty()) {
      Refuse("请设置“" + title + "”的厨打服务地址！", TDBField::PrintUrl);
      return false;
    }
    return true;
  };

  // The embedded store needs no server, so host, user and name are neither checked nor tested.
  if (FEmbedded) {
    if (!localChecks()) return;
    return Save(f);
  }
  if (f.Host.empty()) return Refuse("数据库服务器不能为空！", TDBField::Host);
  if (f.User.empty()) return Refuse("数据库账号不能为空！", TDBField::User);
  if (f.Name.empty()) return Refuse("数据库名不能为空！", TDBField::Name);
  if (!localChecks()) return;

  FBusy = true;
  FView.SetBusy(true, "正在测试连接数据库...");
  struct TResult {
    bool Ok = false;
    std::string Erro;
  };
  auto result = std::make_shared<TResult>();
  auto alive = FAlive;
  IClientCore& core = FCore;
  // f is captured by value, so the test and the save use the same trimmed values.
  FRunner.Run([&core, result, f] { result->Ok = core.TestConnection(f.Host, f.User, f.Pswd, f.Name, result->Erro); },
              [this, result, alive, f] {
                if (!*alive) return;
                FBusy = false;
                FView.SetBusy(false, "");
                if (!result->Ok) {
                  const std::string msg = TDM::GetErroMessage(result->Erro);
                  return FView.MsgBox(msg.empty() ? "测试连接数据库失败" : "测试连接数据库失败：" + msg, "消息");
                }
                Save(f);
              });
}

void TDBConfigPresenter::Save(const TDBFields& aFields) {
  const std::string key = Products()[FIndex].first;
  const bool pine = ContainsText(key, "_pinepos");
  const bool food = SameText(key, "db_pineposfood_nvwaimai");
  std::string sealed, err;
  // Sealing comes first, so a failure writes nothing; the embedded engine stores no password.
  if (!FEmbedded && !FCore.SealDbPassword(aFields.Pswd, sealed, err)) {
    return FView.MsgBox("保存数据库密码失败：" + err, "消息");
  }
  if (TNVO2ODM::AllowsSqliteStore(key)) FCore.WriteIni(setting::DBEngine, FEmbedded ? "sqlite" : "mssql", key);
  if (!FEmbedded) {
    FCore.WriteIni(setting::DBHost, aFields.Host, key);
    FCore.WriteIni(setting::DBUser, aFields.User, key);
    FCore.WriteIni(setting::DBPswd, sealed, key);
    FCore.WriteIni(setting::DBName, aFields.Name, key);
  }
  // A folder always ends in "/", so "/srv/x" is stored as "/srv/x/". Products that do not use the
  // folder or the print address get them cleared.
  std::string path = pine ? aFields.SoftPath : "";
  if (!path.empty() && path.back() != '/') path += '/';
  FCore.WriteIni(setting::DBSoftPath, path, key);
  FCore.WriteIni(setting::DBPineposPrintSvrUrl, food ? aFields.PrintUrl : "", key);
  FCore.WriteIni(setting::SoftId, "0");
  FView.Accept();
}

}  // namespace nv

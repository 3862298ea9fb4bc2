/*
 * Runs the updater without a window. RunUpdata takes the single-instance lock named after its own
 * file and checks the work folders before logging starts. It then parses the arguments and merges
 * them with the NVUpdata.ini settings into a TNvUpdate engine, whose callbacks report through one
 * TConsoleView. SIGINT and SIGTERM reach that engine through gEngine only while it is in scope;
 * both handlers are restored and the pointer is cleared before the engine ends. After the engine
 * is gone, FinishSelfReplace moves a waiting "_New" copy of the program under its name.
 */
#include "updater/updata_app.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>

#include "foundation/logger.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "platform/app_dir.h"
#include "platform/user_process.h"
#include "updater/net_http.h"
#include "updater/nv_update.h"
#include "updater/updata_settings.h"
#include "updater/update_files.h"
#include "updater/update_progress.h"

namespace fs = std::filesystem;

namespace nv {

namespace {

const std::string kStartLine = "**********************升级程序开始********************************";
const std::string kEndLine = "**********************升级程序结束********************************";

// symlink_status makes a dangling link count as existing; with the error_code overload a failing
// lookup gives false instead of throwing.
bool Exists(const std::string& aPath) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(aPath, ec));
}

// Display columns of a UTF-8 text: CJK and other non-ASCII characters take two.
size_t Columns(const std::string& aText) {
  size_t cols = 0;
  // Each UTF-16 unit below 0x80 counts one column and every other unit counts two; for example
  // "ab中" gives 1 + 1 + 2 = 4.
  for (char16_t u : Utf8ToUtf16(aText)) cols += u < 0x80 ? 1 : 2;
  return cols;
}

// The start of aText that fits in aColumns.
std::string FitColumns(const std::string& aText, size_t aColumns) {
  std::u16string units = Utf8ToUtf16(aText), out;
  size_t cols = 0;
  for (char16_t u : units) {
    const size_t w = u < 0x80 ? 1 : 2;
    // Stops at the first unit that would pass the limit, so a two-column character is dropped
    // whole: "ab中" with 3 columns gives "ab".
    if (cols + w > aColumns) break;
    cols += w;
    out += u;
  }
  return Utf16ToUtf8(out);
}

// What the user sees without a window: lines, and on a terminal one bar line redrawn in place.
class TConsoleView {
 public:
  // Decided once at construction: when standard output is not a terminal, Bar draws nothing and
  // only Line output appears.
  TConsoleView() : FTty(::isatty(STDOUT_FILENO) == 1) {}
  bool Tty() const { return FTty; }

  // Line first wipes a shown bar so the text starts at column 0; the next Bar call draws the bar
  // again below it.
  void Line(const std::string& aText) {
    std::lock_guard<std::mutex> lock(FLock);
    ClearBar();
    std::cout << aText << std::endl;
  }

  // Redrawn at most ten times a second (and always when aForce).
  void Bar(int64_t aPart, int64_t aWhole, const std::string& aText, bool aForce = false) {
    if (!FTty) return;
    std::lock_guard<std::mutex> lock(FLock);
    const int64_t now = TickCount();
    // A call that is not forced and comes within 100 ticks of the last drawn bar is dropped;
    // FLastDraw moves only when a bar is drawn.
    if (!aForce && now - FLastDraw < 100) return;
    FLastDraw = now;
    // Capped at 100 when the part exceeds the whole; a zero or negative whole shows 0 and avoids
    // the division: 512 of 2048 gives 25.
    const int percent = aWhole > 0 ? static_cast<int>(std::min<int64_t>(100, aPart * 100 / aWhole)) : 0;
    std::string line = TextBar(aPart, aWhole, 24) + " " + std::to_string(percent) + "% " + aText;
    // One column less than the width keeps the cursor off the last column; the blank padding then
    // overwrites the rest of a longer earlier bar (width 80, a 50-column line gets 29 blanks).
    line = FitColumns(line, Width() - 1);
    std::cout << "\r" << line << std::string(Width() - 1 - Columns(line), ' ') << std::flush;
    FBarShown = true;
  }

  void EndBar() {
    std::lock_guard<std::mutex> lock(FLock);
    ClearBar();
  }

 private:
  size_t Width() const {
    struct winsize ws {};
    // Falls back to 80 columns when the ioctl fails or reports 20 columns or fewer.
    if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20) return ws.ws_col;
    return 80;
  }
  void ClearBar() {
    if (!FBarShown) return;
    // Overwrites the bar with blanks and returns to the line start, so the following text replaces
    // it.
    std::cout << "\r" << std::string(Width() - 1, ' ') << "\r" << std::flush;
    FBarShown = false;
  }

  bool FTty;
  bool FBarShown = false;
  int64_t FLastDraw = 0;
  std::mutex FLock;
};

// Atomic because the signal handler reads it; it is non-null only while RunUpdata's engine exists.
std::atomic<TNvUpdate*> gEngine{nullptr};

// Ctrl-C or a stop signal cancels the run; what was installed is undone.
extern "C" void OnStopSignal(int) {
  // The handler does nothing but ask the engine to cancel; the run itself winds down and rolls
  // back.
  if (TNvUpdate* e = gEngine.load()) e->Cancel();
}

// Splits a parameter text at blanks; double quotes group a part with blanks.
std::vector<std::string> SplitParams(const std::string& aText) {
  // Quotes are dropped but mark a part as present: 'a "b c" ""' gives "a", "b c" and an empty
  // part. An unclosed quote keeps blanks to the end.
  std::vector<std::string> out;
  std::string cur;
  bool quoted = false, have = false;
  for (char c : aText) {
    if (c == '"') {
      quoted = !quoted;
      have = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (have) out.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (have) out.push_back(cur);
  return out;
}

// The put-to-database program of "PutToDBParm1", started with "PutToDBParm2" after a successful
// update.
void PutToDB(const TUpdataSettings& aSettings) {
  // Reached only when PutToDBParm1 is not empty (see RunUpdata), which the [0] check relies on. A
  // relative value is resolved against the program folder.
  const std::string appDir = TnvLib::GetCurrPath();
  const std::string target =
      aSettings.PutToDBParm1[0] == '/' ? aSettings.PutToDBParm1 : TnvLib::GetABSPath(aSettings.PutToDBParm1, appDir);
  const std::string client = appDir + "nvupdateclient";
  // A nvupdateclient in the program folder is first copied over the target, keeping the client's
  // own mode and owner; a failed copy is only logged and the target is still started.
  if (Exists(client)) {
    TnvLib::Log("覆盖nvupdateclient，复制文件：" + client + " 到：" + target);
    TFileMeta meta;
    std::string erro;
    if (!StatMeta(client, meta) || !CopyFileAtomic(client, target, meta, erro))
      TnvLib::Log("覆盖nvupdateclient失败：" + erro, true);
  }
  TnvLib::Log("保存更新文件到数据库，PutToDBParm1:" + aSettings.PutToDBParm1 +
              " ，PutToDBParm2:" + aSettings.PutToDBParm2);
  TnvLib::Log("调用" + target + " " + aSettings.PutToDBParm2);
  // The target is argument 0 and the PutToDBParm2 parts follow, split as SplitParams does.
  std::vector<std::string> argv = {target};
  for (auto& p : SplitParams(aSettings.PutToDBParm2)) argv.push_back(p);
  platform::TRunUser user;
  std::string erro;
  int pid = 0;
  platform::TSpawnOptions options;
  options.Detached = true;
  // Started detached as the session's user for the program folder; when no such user is found,
  // erro stays empty and the log says no logged-in user was found.
  if (!platform::SessionUser(appDir, user) || !platform::StartProcessAs(argv, options, user, pid, erro))
    TnvLib::Log("调用" + target + "失败：" + (erro.empty() ? "未找到登录用户" : erro), true);
}

}  // namespace

std::string UpdataUsage() {
  return "用法: NVUpdata -<升级目录URL> [-<窗口句柄|check|auto>] [-<消息号>] [-<产品名称>] [-<版本>]\n"
         "  每个参数以“-”开头。第2个参数 check: 只检查不更新；auto: 全自动更新。\n"
         "  设置: 程序目录下 NVUpdata.ini [Options]（AutoUpGrade=1 或 2 时自动更新）。\n"
         "  退出码: 0 已是最新或更新成功；1 失败（已回滚）；2 参数错误。\n";
}

bool ParseUpdataArgs(const std::vector<std::string>& aArgs, TUpdataArgs& aOut, std::string& aErro) {
  // Each trimmed argument loses its first character (the "-") unchecked; a blank argument and a
  // missing position stay empty.
  aOut = TUpdataArgs();
  if (aArgs.size() > 5) {
    aErro = "参数过多";
    return false;
  }
  std::string pos[5];
  for (size_t i = 0; i < aArgs.size(); ++i) {
    const std::string a = Trim(aArgs[i]);
    pos[i] = a.empty() ? std::string() : a.substr(1);
  }
  std::string host = ReplaceAll(Trim(pos[0]), "\\", "/");
  if (host.empty()) {
    aErro = "缺少升级目录URL";
    return false;
  }
  if (!StartsText("http://", host) && !StartsText("https://", host)) {
    aErro = "升级目录URL无效：" + host;
    return false;
  }
  if (host.back() != '/') host += '/';
  aOut.Host = host;
  const std::string second = Trim(pos[1]);
  // The second position is "check", "auto" or otherwise a window handle number, which is 0 when it
  // is not numeric.
  if (SameText(second, "check")) {
    aOut.OnlyCheck = true;
  } else if (SameText(second, "auto")) {
    aOut.AllAuto = true;
  } else {
    aOut.AppWinHandle = StrToInt64Def(second, 0);
  }
  aOut.AppRecMsgId = StrToIntDef(Trim(pos[2]), 0);
  aOut.AppTitle = Trim(pos[3]);
  aOut.AppVer = Trim(pos[4]);
  return true;
}

std::string UpdataMutexName(const std::string& aOwnFile) {
  // For example "/opt/app/NVUpdata" becomes "&&&opt&&&app&&&NVUpdata".
  return ReplaceAll(aOwnFile, "/", "&&&");
}

bool WithinRestartGuard(double aLastUpgrade, bool aLastUpgradeValid, int aCheckSeconds, double aNow) {
  // An unreadable or non-positive LastUpgrade never holds a run back. With a limit of 10 s, an
  // upgrade 8 s ago gives true.
  if (!aLastUpgradeValid || aLastUpgrade <= 0) return false;
  return SecondsBetween(aNow, aLastUpgrade) <= aCheckSeconds;
}

bool CheckWorkFolders(const std::string& aProgramDir, std::string& aErro) {
  for (const char* name : {"log", "temp", "Backup"}) {
    const std::string path = aProgramDir + name;
    struct stat st {};
    // lstat sees a link itself instead of its target, so a link in place of a folder is refused
    // below.
    if (::lstat(path.c_str(), &st) != 0) continue;  // made when first needed
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
      aErro = "程序目录中的" + std::string(name) + "不是普通文件夹（可能是链接），拒绝升级：" + path;
      return false;
    }
  }
  return true;
}

void FinishSelfReplace(const std::string& aOwnFile) {
  std::error_code ec;
  const std::string oldFile = aOwnFile + "_old", newFile = aOwnFile + "_New";
  // A leftover "_old" from an earlier run goes first, so the current file can take that name.
  if (Exists(oldFile)) fs::remove(oldFile, ec);
  if (!Exists(newFile)) return;
  TFileMeta meta;
  std::string erro;
  // The current file is renamed away before the copy, so its name is free for "_New"'s content.
  // "_New" itself stays and is deleted at the next start.
  if (::rename(aOwnFile.c_str(), oldFile.c_str()) != 0 || !StatMeta(newFile, meta) ||
      !CopyFileAtomic(newFile, aOwnFile, meta, erro)) {
    TnvLib::Log("更新自己，替换程序文件失败：" + newFile + " 到 " + aOwnFile + " " + erro, true);
    // The program must keep a file under its name.
    if (!Exists(aOwnFile)) ::rename(oldFile.c_str(), aOwnFile.c_str());
  }
}

int RunUpdata(const std::vector<std::string>& aArgs) {
  // Help is given only when it is the sole argument.
  if (aArgs.size() == 1 && (aArgs[0] == "--help" || aArgs[0] == "-h")) {
    std::cout << UpdataUsage();
    return kUpdataOk;
  }
  TnvLib::SetDateFormat();
  const std::string ownFile = TnvLib::GetCurrPath() + fs::path(platform::ExePath()).filename().string();
  // A second instance for the same program file ends at once.
  if (TnvLib::CheckOnlyRunn(UpdataMutexName(ownFile))) return kUpdataOk;
  std::string workErro;
  // Checked before InitLogging, because log/ is one of the checked folders.
  if (!CheckWorkFolders(TnvLib::GetCurrPath(), workErro)) {
    // Not even the log can be written safely.
    std::cerr << "NVUpdata: " << workErro << "\n";
    return kUpdataFailed;
  }
  InitLogging("NVUpdate");
  TConsoleView view;
  int code = kUpdataOk;
  {
    TNvUpdate engine;
    engine.FOwnFile = ownFile;
    TnvLib::Log(kStartLine);
    if (TnvLib::IsDebug())
      for (size_t i = 0; i < aArgs.size(); ++i)
        TnvLib::Log("参数" + IntToStr(static_cast<int64_t>(i + 1)) + ":" + aArgs[i]);

    TUpdataArgs args;
    std::string erro;
    if (!ParseUpdataArgs(aArgs, args, erro)) {
      TnvLib::Log("启动参数错误：" + erro, true);
      std::cerr << "NVUpdata: " << erro << "\n" << UpdataUsage();
      DoneLogging();
      return kUpdataBadArgs;
    }
    const TUpdataSettings settings = ReadUpdataSettings();
    engine.FHost = args.Host;
    engine.FOnlyCheck = args.OnlyCheck;
    // AutoUpGrade 1 updates without asking and 2 also makes the run fully automatic; the "auto"
    // argument has the same effect as 2.
    engine.FAllAuto = args.AllAuto || settings.AutoUpGrade == 2;
    engine.FAutoUpGrade = settings.AutoUpGrade == 1 || settings.AutoUpGrade == 2;
    engine.FIsShowWindow = settings.bShow;
    engine.FAppWinHandle = args.AppWinHandle;
    engine.FAppRecMsgId = args.AppRecMsgId;
    // The title and version from the arguments win over the ini values only when they are not
    // empty.
    engine.FAppTitle = args.AppTitle.empty() ? settings.AppTitle : args.AppTitle;
    engine.FAppVer = args.AppVer.empty() ? settings.AppVer : args.AppVer;
    engine.FPutToDBParm1 = settings.PutToDBParm1;
    engine.FPutToDBParm2 = settings.PutToDBParm2;
    engine.FNetDownTimeout = settings.NetDownTimeout;
    engine.FNetStallTimeout = settings.NetStallTimeout;
    engine.FLastUpgrade = settings.LastUpgrade;
    engine.FPubKeyFile = settings.ManifestPubKey;
    engine.FDownloadSlides = false;  // no window shows them
    // An automatic run within LastUpgradeCheckTime seconds of the last automatic upgrade loses
    // both automatic modes. It then falls to the question on a terminal or to reporting only; for
    // example, with the default of 10 s, a run 5 s after an upgrade does not update on its own.
    if ((engine.FAutoUpGrade || engine.FAllAuto) &&
        WithinRestartGuard(settings.LastUpgrade, settings.LastUpgradeValid, settings.LastUpgradeCheckTime, Now())) {
      engine.FIsAutoRestart = true;
      engine.FAutoUpGrade = engine.FAllAuto = false;
      TnvLib::Log("距上次自动升级不足" + IntToStr(settings.LastUpgradeCheckTime) + "秒，本次不自动升级.", true);
    }
    std::error_code ec;
    // A stale "_New" is removed before checking, so the FinishSelfReplace at the end can only find
    // one written by this run.
    if (Exists(ownFile + "_New")) fs::remove(ownFile + "_New", ec);
    if (view.Tty()) view.Line("智能更新(" + args.Host + ") " + engine.FAppTitle + " " + engine.FAppVer);

    engine.OnChecking = [&view](int64_t aStart, int64_t aEnd, int64_t, int64_t aRead, int64_t, int64_t, bool&) {
      const std::string text = CheckingText(aStart, aEnd, aRead);
      // The bar position is the non-negative start plus the bytes read; progress with an empty
      // text is not drawn.
      if (!text.empty()) view.Bar(std::max<int64_t>(aStart, 0) + aRead, aEnd, text);
    };

    // gEngine is set before the handlers are installed, so a signal always finds the engine; the
    // previous handlers are kept for the restore below.
    gEngine = &engine;
    struct sigaction sa {};
    sa.sa_handler = OnStopSignal;
    sigemptyset(&sa.sa_mask);
    struct sigaction oldInt {
    }, oldTerm{};
    sigaction(SIGINT, &sa, &oldInt);
    sigaction(SIGTERM, &sa, &oldTerm);

    if (args.OnlyCheck) {
      TnvLib::Log("只检查版本不更新...");
      const bool found = engine.Check(erro);
      view.EndBar();
      // In check-only mode the exit code is 1 only when the check reported an error.
      if (!erro.empty()) {
        view.Line("检测升级失败：" + erro);
        code = kUpdataFailed;
      } else {
        TnvLib::Log(found ? "检测到版本有升级." : "检测到版本无升级.");
        view.Line(found ? "检测到版本有升级." : "检测到版本无升级.");
      }
    } else {
      const bool found = engine.Check(erro);
      view.EndBar();
      if (!found) {
        TnvLib::Log("未检测到新版本.", true);
        // No new version is a success (exit 0) unless the check also left an error text.
        if (!erro.empty()) {
          view.Line("检测升级失败：" + erro);
          code = kUpdataFailed;
        } else {
          view.Line("未发现新版本.");
        }
        if (engine.FAllAuto) {
          TnvLib::Log("没有发现新版本文件，[全自动模式]退出程序");
        } else {
          TnvLib::Log("没有发现有需要更新的文件，退出程序");
        }
        if (args.AppWinHandle != 0 && args.AppRecMsgId != 0)
          TnvLib::Log("启动程序的窗口收不到消息（没有窗口消息），未通知寄主程序.");
      } else {
        TnvLib::Log("检测到版本有升级.", true);
        TnvLib::Log(std::string("全自动下载更新[AllAuto]：") + (engine.FAllAuto ? "是" : "否"), true);
        view.Line("发现新版本：" + IntToStr(engine.Sync().FileList.size()) + " 个文件，共 " +
                  TnvLib::ConvertBytes(engine.GetFileListSize()));
        // Automatic modes go ahead; otherwise the user is asked only when both standard input and
        // standard output are terminals. Without either, nothing is updated and the exit code
        // stays 0.
        bool go = engine.FAutoUpGrade || engine.FAllAuto;
        if (go) {
          TnvLib::Log("自动更新开始...");
        } else if (::isatty(STDIN_FILENO) == 1 && view.Tty()) {
          std::cout << "是否现在更新？[y/N] " << std::flush;
          std::string answer;
          std::getline(std::cin, answer);
          answer = Trim(answer);
          // Only "y", "yes" (compared with SameText) or "是" accept; an empty answer or end of
          // input means no.
          go = SameText(answer, "y") || SameText(answer, "yes") || answer == "是";
          if (!go) TnvLib::Log("用户取消更新.", true);
        } else {
          TnvLib::Log("发现新版本，无窗口时需确认后更新，本次未更新（可设置AutoUpGrade=2自动更新）.", true);
          view.Line(
              "发现新版本，但没有可确认的窗口或终端，本次未更新；设置 NVUpdata.ini [Options] AutoUpGrade=2 "
              "可自动更新.");
        }
        if (go) {
          // Lets OnUpdate print one line per file index instead of one per progress call.
          int lastIndex = -1;
          engine.OnBeforeUpdate = [](int64_t) { TnvLib::Log("准备开始升级...", true); };
          engine.OnFileUpdate = [&](const std::string&, const std::string&, int64_t aStart, int64_t aEnd, int64_t aSize,
                                    int64_t aRead, int64_t aTimeStart, int64_t aNow, bool&) {
            if (!view.Tty()) return;
            view.Bar(std::max<int64_t>(aStart, 0) + aRead, aEnd,
                     "[" + IntToStr(engine.Sync().FileIndex() + 1) + "/" + IntToStr(engine.FileCount()) + "] " +
                         FileProgressText(aStart, aEnd, aSize, aRead, aTimeStart, aNow));
          };
          engine.OnUpdate = [&](const std::string& aUrl, const std::string&, int aCount, int aIndex, int64_t, int64_t,
                                int64_t, bool&) {
            if (aIndex == lastIndex) return;
            lastIndex = aIndex;
            std::string shown = aUrl;
            // URLs under the update folder are shown relative to it.
            if (StartsWith(shown, engine.FHost)) shown = shown.substr(engine.FHost.size());
            view.Line("正在下载文件[" + IntToStr(aIndex + 1) + "/" + IntToStr(aCount) + "]：" + shown + "...");
          };
          engine.OnBeforeTmpFileUpdate = [&](int) { view.Line("开始更新文件..."); };
          engine.OnTmpFileUpdate = [&](const std::string&, const std::string& aFile, int, bool aOk,
                                       const std::string& aInfo) {
            std::string shown = aFile;
            if (StartsWith(shown, TnvLib::GetCurrPath())) shown = "./" + shown.substr(TnvLib::GetCurrPath().size());
            view.Line(std::string("更新文件") + (aOk ? "成功" : "失败") + "：" + shown + " " + aInfo);
          };
          engine.OnAfterTmpFileUpdate = [&] { view.Line("更新文件完成."); };
          engine.OnRollback = [&](const std::vector<std::string>& aFiles, bool aAll) {
            view.Line("已回滚" + IntToStr(static_cast<int64_t>(aFiles.size())) + "个文件" +
                      (aAll ? "，程序目录已恢复原样." : "，部分文件未能回滚，请查看升级日志！"));
          };
          // An error from Update is only logged; WaitUpdate still waits, and success is read from
          // Sync().UpdateSucessed() afterwards.
          engine.Update(erro);
          if (!erro.empty()) TnvLib::Log("升级时出错：" + erro, true);
          engine.WaitUpdate();
          view.EndBar();
          const bool ok = engine.Sync().UpdateSucessed();
          view.Line(ok ? "恭喜，版本升级成功！" : "抱歉，本次升级失败，具体原因请查看升级日志！");
          TnvLib::Log(ok ? "恭喜，版本升级成功！" : "抱歉，本次升级失败，具体原因请查看升级日志！", true);
          // The put-to-database program runs only after a successful update with a finished
          // download and a non-empty PutToDBParm1.
          if (ok && !settings.PutToDBParm1.empty() && engine.Sync().DownFinished()) PutToDB(settings);
          // LastUpgrade is written only by automatic runs; the restart guard of the next run reads
          // that timestamp.
          if (!engine.Sync().IsAppExit()) {
            if (engine.FAutoUpGrade || engine.FAllAuto)
              TnvLib::IniOptWrite(updata_key::LastUpgrade.Name, UpdataDateTimeText(Now()));
            if (engine.FAllAuto) TnvLib::Log("下载完成，正在执行OnAfterUpdataRun事件");
            if (!engine.Finish(erro)) TnvLib::Log("启动升级后程序出错：" + erro, true);
            if (engine.FAllAuto) TnvLib::Log("[全自动模式]下载完成后准备退出...");
          }
          code = ok ? kUpdataOk : kUpdataFailed;
        }
      }
    }
    // Restored and cleared while the engine is still alive, so no signal reaches it after its
    // scope ends.
    sigaction(SIGINT, &oldInt, nullptr);
    sigaction(SIGTERM, &oldTerm, nullptr);
    gEngine = nullptr;
  }
  // Runs after the engine's scope, so the engine has finished with the program's files; the
  // bad-argument exit skips it.
  FinishSelfReplace(ownFile);
  TnvLib::Log(kEndLine);
  DoneLogging();
  return code;
}

}  // namespace nv

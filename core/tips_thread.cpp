/*
 * Holds the in-memory reminder list and the worker that replays open reminder rows from the store.
 * After FirstMs the worker runs passes. Each pass reads the open rows and loops over them until
 * each one is finished or cancelled, reading the store again before every further repetition.
 * Finished rows are written back, and rows gone from a fresh read are dropped without a write.
 * Display calls wait on the UI bridge, while speech and all waits run on the worker thread, so
 * every sleep checks Exiting.
 */
#include "core/tips_thread.h"

#include <chrono>
#include <exception>
#include <functional>

#include "core/nvo2o_lib.h"
#include "core/speech_settings.h"
#include "core/ui_bridge.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

namespace nv {

TTipsSyncObj* GTipsSyncObj = nullptr;

// ---------------------------------------------------------------------------------------------
// TTipsSyncObj

int TTipsSyncObj::MSGAdd(PMsgInfo p) {
  // A null entry or a msg_id already listed returns -1. Otherwise id takes the size before the
  // append and the new size is returned: adding to two entries sets id 2 and returns 3.
  if (!p) return -1;
  std::lock_guard<std::mutex> lock(FMsgInfos_locker);
  for (const auto& m : FMsgInfos)
    if (SameText(m->msg_id, p->msg_id)) return -1;
  p->id = static_cast<int>(FMsgInfos.size());
  FMsgInfos.push_back(std::move(p));
  return static_cast<int>(FMsgInfos.size());
}

// Called only with FMsgInfos_locker held. A failed store write is only logged, and the entry still
// leaves the list.
bool TTipsSyncObj::DelAt(size_t aIndex) {
  TMsgInfo& m = *FMsgInfos[aIndex];
  m.msg_state = 3;
  if (GO2OLib && GO2OLib->DM()) {
    std::string err;
    if (!GO2OLib->DM()->UpdateMsgInfo(&m, err)) TnvLib::Log("更新提醒状态到数据库失败：" + err, true);
  }
  FMsgInfos.erase(FMsgInfos.begin() + static_cast<std::ptrdiff_t>(aIndex));
  return true;
}

bool TTipsSyncObj::MSGDel(int aMsgType, const std::string& aMsgId) {
  std::lock_guard<std::mutex> lock(FMsgInfos_locker);
  for (size_t i = 0; i < FMsgInfos.size(); ++i)
    if (FMsgInfos[i]->msg_type == aMsgType && SameText(FMsgInfos[i]->msg_id, aMsgId)) return DelAt(i);
  return false;
}

bool TTipsSyncObj::MSGDelById(int aIndex, const std::string& aMsgId) {
  std::lock_guard<std::mutex> lock(FMsgInfos_locker);
  // aIndex is the entry's current position in the list; both the size and the msg_id are checked
  // before removal.
  if (aIndex < 0 || static_cast<size_t>(aIndex) >= FMsgInfos.size()) return false;
  if (!SameText(FMsgInfos[static_cast<size_t>(aIndex)]->msg_id, aMsgId)) return false;
  return DelAt(static_cast<size_t>(aIndex));
}

bool TTipsSyncObj::MSGGet(TMsgInfo& aOut) const {
  std::lock_guard<std::mutex> lock(FMsgInfos_locker);
  if (FMsgInfos.empty()) return false;
  aOut = *FMsgInfos.front();
  return true;
}

int TTipsSyncObj::Count() const {
  std::lock_guard<std::mutex> lock(FMsgInfos_locker);
  return static_cast<int>(FMsgInfos.size());
}

// ---------------------------------------------------------------------------------------------
// TTipsThread

namespace {

bool SameMsg(const TMsgInfo& a, const TMsgInfo& b) {
  return a.msg_type == b.msg_type && a.platId == b.platId && SameText(a.msg_id, b.msg_id);
}

bool WantsTips(const TMsgInfo& m) {
  return m.tips_flag == 0 || m.tips_flag == 1;
}
bool WantsVoice(const TMsgInfo& m) {
  return m.tips_flag == 0 || m.tips_flag == 2;
}
bool WantsBall(const TMsgInfo& m) {
  return m.tips_flag == 0 || m.tips_flag == 3;
}

bool Open(const TMsgInfo& m) {
  return m.msg_state < 2 && m.tips_count < m.tips_times;
}

}  // namespace

TTipsThread::TTipsThread(const TTipsTimings& aTimings) : FTimings(aTimings) {
  // Each new thread replaces the GMSGDel hook, while the list object is created only once.
  if (!GTipsSyncObj) GTipsSyncObj = new TTipsSyncObj();
  // The order workflow removes handled orders from the in-memory list through this hook.
  GMSGDel = [](int aMsgType, const std::string& aOrderId) {
    if (GTipsSyncObj) GTipsSyncObj->MSGDel(aMsgType, aOrderId);
  };
  // Any value except "0", including an empty or missing key, turns the counting sentence on.
  FCountSentence = Trim(SpeechSetting(kTipsCountSentence)) != "0";
}

TTipsThread::~TTipsThread() {
  Terminate();
}

void TTipsThread::Resume() {
  std::lock_guard<std::mutex> lock(FStartLock);
  // This runs under FStartLock, so a Terminate that has already run prevents the start, and a
  // second Resume is ignored.
  if (FStarted || FTerminated) return;
  FStarted = true;
  FRunning = true;
  FThread = std::thread([this] { Execute(); });
}

void TTipsThread::Terminate(bool aWait) {
  if (!aWait) {
    FTerminated = true;
    return;
  }
  // The thread object is moved out under the lock and joined outside it. A call made on the worker
  // thread itself detaches instead, because joining the current thread throws.
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(FStartLock);
    FTerminated = true;
    t = std::move(FThread);
  }
  if (t.joinable()) {
    if (t.get_id() == std::this_thread::get_id()) {
      t.detach();
    } else {
      t.join();
    }
  }
  FRunning = false;
}

bool TTipsThread::Exiting() const {
  return FTerminated.load() || !GSyn || GSyn->AppTag() == 9;
}

bool TTipsThread::Sleep(int aMs) {
  // Exiting is polled at least every 50 ms, so a 6000 ms wait ends within about 50 ms of a stop
  // request. The result is true only when the full time passed.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(aMs);
  while (!Exiting()) {
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) return true;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
  }
  return false;
}

void TTipsThread::Execute() {
  // A stop during the first wait skips every pass.
  if (Sleep(FTimings.FirstMs)) {
    while (!Exiting()) {
      RunPass();
      if (Exiting() || !Sleep(FTimings.PassMs)) break;
    }
  }
  FRunning = false;
}

bool TTipsThread::ReadOpen(TMsgInfoList& aList) {
  std::string err;
  if (GO2OLib->DM()->GetMsgInfoList(GSyn->WmId(), "0", GSyn->SoftId(), GSyn->BranchNo(), "", aList, err)) return true;
  TnvLib::Log("查询提醒列表失败：" + err, true);
  return false;
}

void TTipsThread::RunPass() {
  try {
    // A pass does nothing until the globals exist. Every exception is logged here, so the loop
    // keeps running.
    if (!GSyn || !GO2OLib || !GO2OLib->DM() || !GTipsSyncObj) return;
    TMsgInfoList list;
    if (!ReadOpen(list)) return;
    PlayList(list);
  } catch (const std::exception& e) {
    TnvLib::Log(std::string("提醒线程运行异常：") + e.what(), true);
  } catch (...) {
    TnvLib::Log("提醒线程运行异常：未知错误", true);
  }
}

void TTipsThread::Refresh(TMsgInfoList& aWorking) {
  TMsgInfoList fresh;
  if (!ReadOpen(fresh)) return;  // keep playing what is known
  // A reminder no longer open in the store was cancelled (its order was handled): drop it.
  for (auto it = aWorking.begin(); it != aWorking.end();) {
    bool stillOpen = false;
    for (const auto& f : fresh) stillOpen = stillOpen || SameMsg(**it, *f);
    // Rows count as the same when type, platform and msg_id match. A finished row (not Open)
    // stays, so the write-back step in PlayList still stores it.
    if (!stillOpen && Open(**it)) {
      TnvLib::Log("[提醒消息]订单已处理，停止提醒：" + (*it)->msg_id);
      it = aWorking.erase(it);
    } else {
      ++it;
    }
  }
  // With the counting sentence off, new rows wait until this list is done and the next pass reads
  // them.
  if (!FCountSentence) return;
  // Reminders that arrived meanwhile join the next round.
  for (auto& f : fresh) {
    bool known = false;
    for (const auto& w : aWorking) known = known || SameMsg(*w, *f);
    if (!known) aWorking.push_back(std::move(f));
  }
}

void TTipsThread::PlayList(TMsgInfoList& aList) {
  // The caller's rows are taken over. The first round skips Refresh because the rows were just
  // read.
  TMsgInfoList working = std::move(aList);
  aList.clear();
  bool first = true;
  while (!Exiting()) {
    if (!first) Refresh(working);
    first = false;
    // Whatever needs no more repetitions is written back (rows already done or cancelled as they are).
    for (auto it = working.begin(); it != working.end();) {
      TMsgInfo& m = **it;
      if (Open(m)) {
        ++it;
        continue;
      }
      if (m.msg_state < 2) m.msg_state = 2;
      WriteBack(m);
      it = working.erase(it);
      // Each write is followed by AfterWriteMs. A stop during that wait ends the list at once, and
      // the remaining rows are not written.
      if (!Sleep(FTimings.AfterWriteMs)) return;
    }
    if (working.empty()) return;
    std::vector<TMsgInfo*> active;
    for (auto& p : working) active.push_back(p.get());
    // Three open rows with counting on play as one counted repetition. With counting off only the
    // first row plays, repeating until it is finished before the next one starts.
    if (!FCountSentence) active.resize(1);  // strictly one after the other
    if (active.size() == 1) {
      PlayOne(*active[0]);
    } else {
      PlayCounted(active);
    }
  }
}

void TTipsThread::LogRepetition(const TMsgInfo& m) {
  TnvLib::Log("[提醒消息][" + IntToStr(m.tips_count) + "] " + m.msg_info + "[id：" + m.msg_id + "，tips_times：" +
              IntToStr(m.tips_times) + "，tips_count：" + IntToStr(m.tips_count) + "]tips_flag：" +
              IntToStr(m.tips_flag) + ",msg_state：" + IntToStr(m.msg_state));
}

void TTipsThread::PlayOne(TMsgInfo& m) {
  LogRepetition(m);
  // State 1 marks the row as playing. With tips_times 3 the tips line shows [0], [1] and [2] on
  // successive rounds; then tips_count 3 sets state 2, and the next round writes the row back and
  // clears the line after each AfterTipMs.
  m.msg_state = 1;
  m.tips_time = Now();
  if (WantsTips(m)) ShowTips(m.msg_info + "[" + IntToStr(m.tips_count) + "]");
  if (WantsVoice(m)) {
    if (GO2OLib) GO2OLib->ShowMainFormVoice(m.msg_info);
    Sleep(FTimings.AfterVoiceMs);
  }
  if (WantsBall(m)) ShowBall(m.msg_info, m.msg_title);
  ++m.tips_count;
  Sleep(FTimings.AfterTipMs);
  if (WantsTips(m)) ShowTips("");
  if (m.tips_count >= m.tips_times) m.msg_state = 2;
}

void TTipsThread::PlayCounted(const std::vector<TMsgInfo*>& aMsgs) {
  std::vector<const TMsgInfo*> tips, voice, ball;
  for (TMsgInfo* m : aMsgs) {
    LogRepetition(*m);
    m->msg_state = 1;
    m->tips_time = Now();
    if (WantsTips(*m)) tips.push_back(m);
    if (WantsVoice(*m)) voice.push_back(m);
    if (WantsBall(*m)) ball.push_back(m);
  }
  // A channel that only one of them asks for shows that one's own text.
  auto text = [](const std::vector<const TMsgInfo*>& aSet) {
    return aSet.size() == 1 ? aSet[0]->msg_info : CountSentence(aSet);
  };
  if (!tips.empty())
    ShowTips(tips.size() == 1 ? tips[0]->msg_info + "[" + IntToStr(tips[0]->tips_count) + "]" : CountSentence(tips));
  if (!voice.empty()) {
    if (GO2OLib) GO2OLib->ShowMainFormVoice(text(voice));
    Sleep(FTimings.AfterVoiceMs);
  }
  // When several reminders share the balloon, it gets a fixed title instead of one row's
  // msg_title.
  if (!ball.empty()) ShowBall(text(ball), ball.size() == 1 ? ball[0]->msg_title : std::string("订单提醒"));
  // Each reminder in the counted round gains one repetition, whichever channels it uses.
  for (TMsgInfo* m : aMsgs) {
    ++m->tips_count;
    if (m->tips_count >= m->tips_times) m->msg_state = 2;
  }
  Sleep(FTimings.AfterTipMs);
  if (!tips.empty()) ShowTips("");
}

std::string TTipsThread::CountSentence(const std::vector<const TMsgInfo*>& aMsgs) {
  int orders = 0, refunds = 0, others = 0;
  for (const TMsgInfo* m : aMsgs) {
    // Types 1, 2 and 3 give "您有2个新订单，1个退单"; an empty input gives just "您有".
    if (m->msg_type == 1 || m->msg_type == 2) {
      ++orders;
    } else if (m->msg_type == 3 || m->msg_type == 4) {
      ++refunds;
    } else {
      ++others;
    }
  }
  std::vector<std::string> parts;
  if (orders > 0) parts.push_back(IntToStr(orders) + "个新订单");
  if (refunds > 0) parts.push_back(IntToStr(refunds) + "个退单");
  if (others > 0) parts.push_back(IntToStr(others) + "条提醒");
  std::string s = "您有";
  for (size_t i = 0; i < parts.size(); ++i) s += (i ? "，" : "") + parts[i];
  return s;
}

void TTipsThread::WriteBack(TMsgInfo& m) {
  std::string err;
  // Without a store the write is skipped silently, and a failed write is only logged.
  if (!GO2OLib || !GO2OLib->DM()) return;
  if (!GO2OLib->DM()->UpdateMsgInfo(&m, err)) TnvLib::Log("更新提醒状态到数据库失败：" + err, true);
}

void TTipsThread::ShowTips(const std::string& aTips) {
  // The call goes through Invoke, which waits until the UI thread has run it; without a bridge it
  // runs directly on this thread.
  auto call = [aTips] {
    if (GO2OLib) GO2OLib->ShowMainFormTips(aTips);
  };
  if (GUiBridge) {
    GUiBridge->Invoke(call);
  } else {
    call();
  }
}

void TTipsThread::ShowBall(const std::string& aInfo, const std::string& aTitle) {
  auto call = [aInfo, aTitle] {
    if (GO2OLib) GO2OLib->ShowMainFormBall(aInfo, aTitle);
  };
  if (GUiBridge) {
    GUiBridge->Invoke(call);
  } else {
    call();
  }
}

}  // namespace nv

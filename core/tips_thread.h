// Reminders: TTipsThread plays the reminder rows the pull writes (o2o_t_msg_info) as a tips line,
// a spoken sentence and a tray balloon, as often as each row asks (tips_flag: 0 all three, 1 tips
// line only, 2 speech only, 3 balloon only). TTipsSyncObj is the in-memory reminder list.
//
// The thread reads the open rows, plays one repetition at a time and, before every further
// repetition, reads them again: a row the operator's decision (or a later pulled change) has
// cancelled meanwhile (msg_state 3) is dropped there, and rows that arrived join in. When more than
// one reminder waits, one sentence counts them ("您有3个新订单，1个退单") and counts as one repetition
// of each ([Speech] "TipsCountSentence", default on); a single reminder plays on its own text.
//
// The tips line and the balloon go to the UI thread through the UI bridge; speech runs on this
// thread (the display forward ShowMainFormVoice) and returns once playback started.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "records/catalogue_records.h"

namespace nv {

class TTipsSyncObj {
 public:
  // Appends p (the list owns it, with id = the count before) unless an entry has the same msg_id
  // (case-insensitive): the new count, or -1.
  int MSGAdd(PMsgInfo p);
  // The first entry of that type and msg_id (case-insensitive) becomes state 3, is written to the
  // store and leaves the list; true when found.
  bool MSGDel(int aMsgType, const std::string& aMsgId);
  // The same for the entry at aIndex when its msg_id matches.
  bool MSGDelById(int aIndex, const std::string& aMsgId);
  // A copy of the first entry; false when the list is empty.
  bool MSGGet(TMsgInfo& aOut) const;
  int Count() const;

 private:
  bool DelAt(size_t aIndex);  // under the lock

  mutable std::mutex FMsgInfos_locker;
  TMsgInfoList FMsgInfos;
};

// Created with the first TTipsThread.
extern TTipsSyncObj* GTipsSyncObj;

// The thread's waits in milliseconds (tests and benchmarks shorten them).
struct TTipsTimings {
  int FirstMs = 6000;       // once, before the first pass
  int PassMs = 1000;        // between passes
  int AfterVoiceMs = 5000;  // after a spoken sentence
  int AfterTipMs = 6000;    // after each repetition
  int AfterWriteMs = 1000;  // after a finished reminder is written back
};

class TTipsThread {
 public:
  // Created suspended: nothing runs before Resume.
  explicit TTipsThread(const TTipsTimings& aTimings = {});
  ~TTipsThread();  // asks the loop to end and waits for it
  TTipsThread(const TTipsThread&) = delete;
  TTipsThread& operator=(const TTipsThread&) = delete;

  // Starts the loop (once; nothing after Terminate).
  void Resume();
  // Ends the loop at its next check (also ended by GSyn.AppTag 9) and, with aWait, waits for it. The
  // UI thread keeps serving the thread's display calls until it ends (or the UI bridge quits).
  void Terminate(bool aWait = true);
  bool Started() const { return FStarted.load(); }
  bool Running() const { return FRunning.load(); }

  // One pass: reads the open reminders and plays them (tests drive it directly).
  void RunPass();
  // Plays reminders already read (rows in any state).
  void PlayList(TMsgInfoList& aList);

  // The counting sentence on or off (default: [Speech] "TipsCountSentence").
  void SetCountSentence(bool aOn) { FCountSentence = aOn; }
  // "您有3个新订单，1个退单" for the reminders given (types 1, 2 new orders; 3, 4 refunds).
  static std::string CountSentence(const std::vector<const TMsgInfo*>& aMsgs);

 private:
  void Execute();
  bool Exiting() const;
  // False when the thread is asked to end meanwhile.
  bool Sleep(int aMs);
  bool ReadOpen(TMsgInfoList& aList);
  void Refresh(TMsgInfoList& aWorking);
  void PlayOne(TMsgInfo& aMsg);
  void PlayCounted(const std::vector<TMsgInfo*>& aMsgs);
  void WriteBack(TMsgInfo& aMsg);
  void ShowTips(const std::string& aTips);
  void ShowBall(const std::string& aInfo, const std::string& aTitle);
  void LogRepetition(const TMsgInfo& aMsg);

  TTipsTimings FTimings;
  std::atomic<bool> FCountSentence{true};
  std::atomic<bool> FTerminated{false};
  std::atomic<bool> FStarted{false};
  std::atomic<bool> FRunning{false};
  std::mutex FStartLock;
  std::thread FThread;
};

}  // namespace nv

// TSimServer: the o2o-sim, a stand-in for everything outside the client: the cloud takeaway
// service endpoint (POST /NvService.ashx), the binding and registration pages, the pine POS
// kitchen-print service (POST /Printer/..., see pinepos_print.h), and an admin API
// under /sim/ to create accounts, shops, orders and refunds, move orders as the platform or the
// customer would, read what the client did, generate orders and inject faults.
//
// Runs in-process (tests) or as the program o2o-sim. Loopback connections only unless
// AllowRemote. One mutex (TSimState::Mutex) guards the state; httplib serves on its thread pool.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "sim/pinepos_print.h"
#include "sim/sim_faults.h"
#include "sim/sim_generator.h"
#include "sim/sim_speech.h"
#include "sim/sim_state.h"
#include "sim/sim_update.h"

namespace httplib {
class Server;
}

namespace nv::sim {

struct TSimOptions {
  std::string Bind = "127.0.0.1";
  int Port = 8080;  // 0: any free port (see TSimServer::Port)
  bool AllowRemote = false;
  std::string StateFile;  // empty: nothing is persisted
  double OrdersPerMinute = 0;
  uint64_t Seed = 20180101;
  std::string PwdDigestPrefix = "qh";
  std::string PwdDigestSuffix = "2018";
  bool Demo = false;                  // create the demo account, shops and dishes when the state is empty
  std::string PrintKey = "PinePos8";  // key shared with the clients of the kitchen-print service
  // The client id and secret the speech service's token request must carry.
  std::string SpeechApiKey = "Qm4TxZr8LwN2yKc7HvB3sPdJ";
  std::string SpeechSecretKey = "Ut6wKe9RbM3nQv1XsC8jLp5YdH2aFg7Z";
  std::string UpdateDir;  // served under /down/; empty: a private temporary folder
};

// What the route modules share.
struct TSimContext {
  explicit TSimContext(const TSimOptions& aOptions)
      : Options(aOptions),
        State(aOptions.Seed),
        Generator(State),
        PrintService(aOptions.PrintKey),
        Speech(aOptions.SpeechApiKey, aOptions.SpeechSecretKey),
        Update(aOptions.UpdateDir) {}
  TSimOptions Options;
  TSimState State;
  TSimFaults Faults;  // guarded by State.Mutex
  TSimGenerator Generator;
  TPinePosPrintService PrintService;  // the pine POS kitchen-print service (own lock)
  TSimSpeechService Speech;           // the online speech service (own lock)
  TSimUpdateFolder Update;            // the update folder (own lock)
};

class TSimServer {
 public:
  explicit TSimServer(const TSimOptions& aOptions);
  ~TSimServer();
  TSimServer(const TSimServer&) = delete;
  TSimServer& operator=(const TSimServer&) = delete;

  // Loads the state file, binds and starts serving on a thread of its own.
  bool Start(std::string& aErro);
  // Stops serving, stops the generator and saves the state file.
  void Stop();
  bool Running() const;
  int Port() const { return FPort; }
  std::string BaseUrl() const;  // "http://127.0.0.1:<port>"

  TSimContext& Context() { return *FContext; }
  TSimState& State() { return FContext->State; }

  // Writes the state file now (no-op without one). Takes the state lock.
  bool Save(std::string& aErro);
  // Creates the demo account 100000 (password "123456") with branch 0001 on both platforms.
  static void AddDemoData(TSimState& aState);
  static bool IsLoopbackHost(const std::string& aHost);

 private:
  void SaverLoop();

  std::unique_ptr<TSimContext> FContext;
  std::unique_ptr<httplib::Server> FServer;
  std::thread FListenThread;
  std::thread FSaverThread;
  std::atomic<bool> FSaverStop{false};
  int FPort = 0;
  bool FStarted = false;
};

}  // namespace nv::sim

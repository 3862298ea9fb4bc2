/*
 * Owns the sim's context and its HTTP server and runs them in a fixed order. Start checks the bind
 * address, loads the state file, adds demo data, registers every route module, binds, starts the
 * listener thread, then the saver thread and the generator. Stop reverses this order and ends with
 * a final save. The saver thread polls the state's dirty flag about once a second and writes the
 * file through a temporary file and a rename. Every access to the state goes through the state's
 * mutex.
 */
#include "sim/sim_server.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "sim/sim_admin.h"
#include "sim/sim_pages.h"
#include "sim/sim_service.h"

namespace nv::sim {

namespace {

bool IsLoopbackAddr(const std::string& aAddr) {
  return aAddr.rfind("127.", 0) == 0 || aAddr == "::1" || aAddr.rfind("::ffff:127.", 0) == 0;
}

}  // namespace

bool TSimServer::IsLoopbackHost(const std::string& aHost) {
  return aHost == "localhost" || IsLoopbackAddr(aHost);
}

TSimServer::TSimServer(const TSimOptions& aOptions) : FContext(std::make_unique<TSimContext>(aOptions)) {}

TSimServer::~TSimServer() {
  Stop();
}

std::string TSimServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(FPort);
}

void TSimServer::AddDemoData(TSimState& aState) {
  TSimAccount a;
  a.wmid = "100000";
  a.password = "123456";
  a.verid = 2;
  a.softid = "0";
  a.status = 1;
  aState.PutAccount(a);
  for (int plat : {1, 2}) {
    TSimShop s;
    s.wmid = a.wmid;
    s.platId = plat;
    s.branch_no = "0001";
    s.ePoiName = "青禾示范店";
    s.poiName = plat == 1 ? "青禾小馆(美团)" : "青禾小馆(饿了么)";
    aState.PutShop(s);
  }
  // Dishes are added only when the demo shop has none, so calling this again does not duplicate
  // them.
  auto& dishes = aState.DishesOf("100000_0001");
  if (dishes.empty()) {
    const char* names[] = {"宫保鸡丁", "鱼香肉丝", "麻婆豆腐", "米饭"};
    const double prices[] = {28, 26, 18, 2};
    for (int i = 0; i < 4; ++i) {
      TSimDish d;
      d.dishId = aState.NewDishId();
      d.dishName = names[i];
      // The four dishes get POS codes 10001 to 10004.
      d.eDishCode = std::to_string(10001 + i);
      d.dishSkuId = "sku" + d.dishId;
      d.price = prices[i];
      d.unit = "份";
      dishes.push_back(d);
    }
  }
}

bool TSimServer::Start(std::string& aErro) {
  if (FStarted) return true;
  const TSimOptions& o = FContext->Options;
  // A non-loopback bind is refused before any state is loaded.
  if (!o.AllowRemote && !IsLoopbackHost(o.Bind)) {
    aErro = "只允许监听本机地址（127.0.0.1），要监听 " + o.Bind + " 请加 --allow-remote";
    return false;
  }
  if (!o.StateFile.empty()) {
    std::ifstream f(o.StateFile, std::ios::binary);
    // A state file that cannot be opened, for example on the first run, is not an error: the sim
    // starts with empty state.
    if (f) {
      std::stringstream ss;
      ss << f.rdbuf();
      // Parsing without exceptions marks bad JSON as discarded instead of throwing.
      json doc = json::parse(ss.str(), nullptr, false);
      std::lock_guard<std::mutex> lock(FContext->State.Mutex);
      if (doc.is_discarded() || !FContext->State.FromJson(doc, aErro)) {
        // FromJson may have set its own message; the generic text is used only when there is none.
        if (aErro.empty()) aErro = "状态文件不是有效的JSON：" + o.StateFile;
        return false;
      }
    }
  }
  if (o.Demo) {
    std::lock_guard<std::mutex> lock(FContext->State.Mutex);
    // Demo data is added only when there are no accounts, so it never mixes with a loaded state.
    if (FContext->State.Accounts().empty()) AddDemoData(FContext->State);
  }

  FServer = std::make_unique<httplib::Server>();
  // Clients keep their connection for a series of requests, as the real service allows.
  FServer->set_keep_alive_max_count(1000);
  FServer->set_tcp_nodelay(true);
  bool allowRemote = o.AllowRemote;
  FServer->set_pre_routing_handler([allowRemote](const httplib::Request& req, httplib::Response& res) {
    // The peer address is checked on every request, as a second guard besides the bind address.
    if (allowRemote || IsLoopbackAddr(req.remote_addr)) return httplib::Server::HandlerResponse::Unhandled;
    res.status = 403;
    res.set_content("{\"ok\":false,\"error\":\"只接受本机连接\"}", "application/json; charset=utf-8");
    return httplib::Server::HandlerResponse::Handled;
  });
  RegisterServiceRoutes(*FServer, *FContext);
  // The admin routes receive the whole server, not just the context.
  RegisterAdminRoutes(*FServer, *this);
  RegisterPageRoutes(*FServer, *FContext);
  RegisterPinePosPrint(*FServer, FContext->PrintService);
  RegisterSimSpeech(*FServer, FContext->Speech);
  FContext->Update.Register(*FServer);

  if (o.Port == 0) {
    // The chosen port is returned, or a value of 0 or less on failure.
    FPort = FServer->bind_to_any_port(o.Bind);
    if (FPort <= 0) {
      aErro = "无法监听 " + o.Bind;
      return false;
    }
  } else {
    if (!FServer->bind_to_port(o.Bind, o.Port)) {
      aErro = "无法监听 " + o.Bind + ":" + std::to_string(o.Port) + "（端口被占用？）";
      return false;
    }
    FPort = o.Port;
  }
  FListenThread = std::thread([this] { FServer->listen_after_bind(); });
  // Until the accept loop runs, a stop() would be lost and the listener would never end.
  for (int i = 0; i < 500 && !FServer->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (!o.StateFile.empty()) {
    FSaverStop = false;
    // The saver thread exists only when there is a state file.
    FSaverThread = std::thread([this] { SaverLoop(); });
  }
  // The generator starts last, after the server has started serving.
  if (o.OrdersPerMinute > 0) FContext->Generator.SetRate(o.OrdersPerMinute);
  FStarted = true;
  return true;
}

bool TSimServer::Running() const {
  return FStarted && FServer && FServer->is_running();
}

void TSimServer::Stop() {
  if (!FStarted) return;
  // The flag is cleared first, so the destructor's Stop after an explicit Stop returns at once.
  FStarted = false;
  // Rate 0 only idles the generator; its thread ends when the context is destroyed.
  FContext->Generator.SetRate(0);
  if (FServer) FServer->stop();
  if (FListenThread.joinable()) FListenThread.join();
  // The saver is joined before the final Save, so only one writer ever uses the ".tmp" file.
  FSaverStop = true;
  if (FSaverThread.joinable()) FSaverThread.join();
  std::string erro;
  if (!Save(erro)) std::fprintf(stderr, "o2o-sim: %s\n", erro.c_str());
}

void TSimServer::SaverLoop() {
  while (!FSaverStop) {
    // Sleeping in 100 ms steps lets Stop end the loop within about 100 ms, while a dirty state is
    // still written at most about once a second.
    for (int i = 0; i < 10 && !FSaverStop; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    bool dirty;
    {
      std::lock_guard<std::mutex> lock(FContext->State.Mutex);
      // The flag is read under the lock and the lock is released again, because Save takes the
      // same mutex itself.
      dirty = FContext->State.Dirty();
    }
    std::string erro;
    if (dirty && !Save(erro)) std::fprintf(stderr, "o2o-sim: %s\n", erro.c_str());
  }
}

bool TSimServer::Save(std::string& aErro) {
  const std::string& file = FContext->Options.StateFile;
  if (file.empty()) return true;
  std::string text;
  {
    std::lock_guard<std::mutex> lock(FContext->State.Mutex);
    // Invalid UTF-8 in the state is replaced rather than thrown on, and the file is indented one
    // space per level.
    text = FContext->State.ToJson().dump(1, ' ', false, json::error_handler_t::replace);
    // The flag is cleared when the snapshot is taken, so a change made while the file is being
    // written sets it again for the next round.
    FContext->State.SetDirty(false);
  }
  // Write beside the file and rename, so a crash never leaves half a state file.
  std::string tmp = file + ".tmp";
  {
    std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
    f << text;
    if (!f.good()) {
      aErro = "保存状态文件失败：" + tmp;
      std::lock_guard<std::mutex> lock(FContext->State.Mutex);
      // On a failed write the flag is set again, so the saver tries once more on its next pass.
      FContext->State.SetDirty(true);
      return false;
    }
  }
  if (std::rename(tmp.c_str(), file.c_str()) != 0) {
    aErro = "保存状态文件失败：" + file;
    std::lock_guard<std::mutex> lock(FContext->State.Mutex);
    FContext->State.SetDirty(true);
    return false;
  }
  return true;
}

}  // namespace nv::sim

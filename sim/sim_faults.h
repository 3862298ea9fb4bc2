// TSimFaults: the share of service answers the o2o-sim spoils on purpose, and the draw for one
// request. Kinds and what happens to the sim's own state:
//   http_error    HTTP 500, decided before the action: the action is NOT applied
//   not_json      an HTML error page with status 200, decided before: NOT applied
//   bresult_false {"bResult":false,...} "服务器繁忙", decided before: NOT applied
//   cut           the action IS applied, then the answer is cut off mid-body (connection closed)
//   slow          the action IS applied, the answer is sent after slow_ms
//   repeat        pulls only: answered from an older cursor (read-only, nothing to apply)
// The /sim/ admin API is never spoilt.
#pragma once

#include <cstdint>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace nv::sim {

enum class TSimFault { None, HttpError, NotJson, BResultFalse, Cut, Repeat };

struct TSimFaultDraw {
  TSimFault Kind = TSimFault::None;
  int SlowMs = 0;  // > 0: delay the answer by this much (combines with Cut and Repeat)
};

const char* FaultName(TSimFault aKind);

class TSimFaults {
 public:
  // Reads {"http_error","slow","slow_ms","cut","not_json","bresult_false","repeat","seed"};
  // shares in [0, 1]. Absent keys become 0 (slow_ms 2000). False with a message on bad input.
  bool Set(const nlohmann::ordered_json& aConfig, std::string& aErro);
  nlohmann::ordered_json Get() const;
  void Clear();
  bool Active() const;
  // One draw for a request; aIsPull allows the repeat kind.
  TSimFaultDraw Draw(bool aIsPull);

 private:
  double FHttpError = 0, FSlow = 0, FCut = 0, FNotJson = 0, FBResultFalse = 0, FRepeat = 0;
  int FSlowMs = 2000;
  uint64_t FSeed = 1;
  std::mt19937_64 FRng{1};
};

}  // namespace nv::sim

/*
 * Keeps the fault shares and draws a fault for each request from its own seeded generator. Set
 * validates a config into a fresh object and replaces the current one only when every key is
 * valid, reseeding the generator each time, so a config restarts a known sequence. Draw rolls a
 * fixed number of values per request and turns them into at most one kind plus an optional delay;
 * Clear goes through Set with an empty config.
 */
#include "sim/sim_faults.h"

namespace nv::sim {

// Slow has no name here because it is a delay, not a kind; None and any other value give an empty
// string.
const char* FaultName(TSimFault aKind) {
  switch (aKind) {
    case TSimFault::HttpError:
      return "http_error";
    case TSimFault::NotJson:
      return "not_json";
    case TSimFault::BResultFalse:
      return "bresult_false";
    case TSimFault::Cut:
      return "cut";
    case TSimFault::Repeat:
      return "repeat";
    default:
      return "";
  }
}

bool TSimFaults::Set(const nlohmann::ordered_json& aConfig, std::string& aErro) {
  if (!aConfig.is_object()) {
    aErro = "故障配置必须是JSON对象";
    return false;
  }
  // Missing or null shares become 0; a share outside [0, 1] or not a number stops Set with its key
  // named in the message.
  auto share = [&](const char* aKey, double& aOut) {
    auto it = aConfig.find(aKey);
    if (it == aConfig.end() || it->is_null()) {
      aOut = 0;
      return true;
    }
    if (!it->is_number() || it->get<double>() < 0 || it->get<double>() > 1) {
      aErro = std::string(aKey) + " 必须是0到1之间的数";
      return false;
    }
    aOut = it->get<double>();
    return true;
  };
  TSimFaults n;
  if (!share("http_error", n.FHttpError) || !share("slow", n.FSlow) || !share("cut", n.FCut) ||
      !share("not_json", n.FNotJson) || !share("bresult_false", n.FBResultFalse) || !share("repeat", n.FRepeat))
    return false;
  // n starts from defaults, so a config without slow_ms resets it to 2000 instead of keeping the
  // previous value.
  if (aConfig.contains("slow_ms")) {
    if (!aConfig["slow_ms"].is_number_integer() || aConfig["slow_ms"].get<int>() < 0 ||
        aConfig["slow_ms"].get<int>() > 600000) {
      aErro = "slow_ms 必须是0到600000之间的整数";
      return false;
    }
    n.FSlowMs = aConfig["slow_ms"].get<int>();
  }
  // Without an integer seed the previous seed is kept. Reseeding on every Set means two identical
  // configs replay the same draws from the start.
  n.FSeed = aConfig.contains("seed") && aConfig["seed"].is_number_integer() ? aConfig["seed"].get<uint64_t>() : FSeed;
  n.FRng.seed(n.FSeed);
  *this = n;
  return true;
}

nlohmann::ordered_json TSimFaults::Get() const {
  return {{"http_error", FHttpError}, {"slow", FSlow},
          {"slow_ms", FSlowMs},       {"cut", FCut},
          {"not_json", FNotJson},     {"bresult_false", FBResultFalse},
          {"repeat", FRepeat},        {"seed", FSeed}};
}

// Leaves all shares at 0 and slow_ms at 2000, keeps the seed and reseeds the generator.
void TSimFaults::Clear() {
  nlohmann::ordered_json none = nlohmann::ordered_json::object();
  std::string erro;
  Set(none, erro);
}

bool TSimFaults::Active() const {
  return FHttpError > 0 || FSlow > 0 || FCut > 0 || FNotJson > 0 || FBResultFalse > 0 || FRepeat > 0;
}

TSimFaultDraw TSimFaults::Draw(bool aIsPull) {
  TSimFaultDraw d;
  // An inactive config draws nothing, so the generator does not advance.
  if (!Active()) return d;
  std::uniform_real_distribution<double> u(0.0, 1.0);
  // One number per kind, always drawn in the same order, so a seed replays the same sequence.
  double h = u(FRng), nj = u(FRng), bf = u(FRng), c = u(FRng), r = u(FRng), s = u(FRng);
  // Only one kind is chosen, in this priority: with http_error 0.1 and cut 0.5, draws h 0.3 and c
  // 0.2 give Cut. r is drawn even for non-pull requests, so pulls and other requests use up the
  // same amount of the sequence.
  if (h < FHttpError)
    d.Kind = TSimFault::HttpError;
  else if (nj < FNotJson)
    d.Kind = TSimFault::NotJson;
  else if (bf < FBResultFalse)
    d.Kind = TSimFault::BResultFalse;
  else if (c < FCut)
    d.Kind = TSimFault::Cut;
  else if (aIsPull && r < FRepeat)
    d.Kind = TSimFault::Repeat;
  // The delay is decided on its own draw and can come with any kind, or with none.
  if (s < FSlow) d.SlowMs = FSlowMs;
  return d;
}

}  // namespace nv::sim

// TSimDataMaker: realistic Chinese order content for the o2o-sim: dishes with prices, customers,
// phone numbers, addresses, remarks, riders.
#pragma once

#include <random>
#include <string>

#include <nlohmann/json.hpp>

namespace nv::sim {

class TSimDataMaker {
 public:
  explicit TSimDataMaker(std::mt19937_64& aRng) : FRng(aRng) {}

  // aCount order lines of aOrderId ("posOrderDetailList" elements).
  nlohmann::ordered_json Lines(const std::string& aOrderId, int aCount);
  // One line from a partial description (food_name, quantity, price, ...), the rest filled in.
  nlohmann::ordered_json Line(const std::string& aOrderId, int aSort, const nlohmann::ordered_json& aSpec);

  std::string PersonName();
  std::string Phone();  // 11-digit mobile number
  std::string Address();
  std::string Remark();  // may be empty
  std::string RiderName();
  std::string ShopName();
  int Between(int aMin, int aMax);  // inclusive
  double Chance();                  // [0, 1)

 private:
  std::mt19937_64& FRng;
};

}  // namespace nv::sim

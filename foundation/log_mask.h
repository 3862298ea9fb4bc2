// What may not reach the log in clear: secrets, and the customers' personal data that service
// answers and saved orders carry. Works on any text holding JSON members ("name":value), also
// JSON inside a SQL statement.
#pragma once

#include <string>
#include <string_view>

namespace nv {

// aText with the values of these members replaced:
// - a secret (a name holding "token", "pwd", "password", "signkey" or "secret", or ending in
//   "_pw"): a text value becomes "***";
// - a phone (a name holding "phone" or "mobile"): "***" and its last four digits, which is enough
//   to find an order;
// - a person's name or place (recipientName, logisticsDispatcherName, courierName, a name holding
//   "address", latitude, longitude): "***".
// Letter case of names is ignored. Values that are not texts or numbers stay.
std::string MaskForLog(std::string_view aText);

}  // namespace nv

// The admin API of the o2o-sim under /sim/ (JSON in, JSON out). Every answer is an object with
// "ok" (true/false) and, on failure, "error".
//
//   GET  /sim/health                    {"ok","service","accounts","shops","orders"}
//   POST /sim/reset                     empties the state, clears faults, stops the generator
//   GET  /sim/accounts                  {"accounts":[...]}
//   POST /sim/accounts                  {"wmid","password","verid","softid","status",
//                                        "eleme_token_expired","eleme_refresh_ok","dish_upload_error"}
//   GET  /sim/shops?wmid=               {"shops":[...]}
//   POST /sim/shops                     {"wmid","platId","branch_no","ePoiName","poiName","take_away",
//                                        "buy_and_shine","isOpen","isOnline","openTime","shippingFee",
//                                        "appAuthToken","softId"}
//   POST /sim/shops/remove              {"ePoiId","platId"}
//   POST /sim/orders                    {"ePoiId","takeaway_type","status","lines":[{...}],
//                                        "line_count", any order key} -> {"order":{...}}
//   GET  /sim/orders?ePoiId=&status=&refundType=&isCompleted=   {"orders":[...]}
//   GET  /sim/orders/<id>               {"order":{...},"refund":{...}|null}
//   POST /sim/orders/<id>/event         {"event":"cancel"|"complete"|"refund_request"|"refund_cancel"|
//                                        "rider_accept"|"rider_pickup"|"rider_delivered"|"rider_cancel"|
//                                        "set"|"raw"|"refund_raw", ...arguments} -> {"order":{...}}
//                                       ("raw"/"refund_raw" {"text"}: the next pulls carry the text
//                                        as it stands in place of the order's / refund's JSON)
//   POST /sim/refunds                   {"orderId","full","reason","lines"} (a refund request)
//   GET  /sim/actions?action=&orderId=  {"actions":[{"seq","time","action","json","raw","orderId","fault",
//                                        "applied","ok"}]}
//   POST /sim/actions/clear
//   GET|POST /sim/faults                {"http_error","slow","slow_ms","cut","not_json",
//                                        "bresult_false","repeat","seed"}
//   GET|POST /sim/generator             {"orders_per_minute","ePoiId"} (+ "generated" when read)
//   POST /sim/preload                   {"ePoiId","takeaway_type","orders":N,"lines":K,"status"}
//   GET  /sim/dishes?ePoiId=            {"dishes":[...]}
//   POST /sim/dishes                    {"ePoiId","dishes":[{"dishId","dishName","eDishCode","price",
//                                        "unit","categoryNo"}]}
//   POST /sim/save                      writes the state file now
//   GET  /sim/printer/requests, POST /sim/printer/reset   the kitchen-print service (pinepos_print.h)
#pragma once

#include <string>

namespace httplib {
class Server;
}

namespace nv::sim {

class TSimServer;

void RegisterAdminRoutes(httplib::Server& aServer, TSimServer& aSim);

// The admin API summary printed by "o2o-sim --help".
std::string AdminApiHelp();

}  // namespace nv::sim

// Throughput of the order converters on a realistic pull: a service answer of 1,000 orders with
// three lines each is read (JSONToRespond + JSONToOrderList) and written back as flat JSON
// (GetJSON of each order and its lines) over and over for a few seconds of CPU time.
//
// Prints one figure per line:
//   orders_per_second: orders read per second (answer parse and conversion, the pull's path)
//   document_orders_per_second: the same answer parsed into a JSON document first and converted
//                from it, in rounds alternating with the first figure's
//   document_vs_tape_ratio: document time / tape (simdjson) time for the same orders
//   getjson_per_second: orders written per second (order and its lines)
//   parse_share: the part of the reading time spent in JSONToRespond, measured side by side with
//                the conversion in the same rounds
//   payload_text_share: time of oResult.Text() (the payload text the cloud's list forms hand
//                back) relative to the reading time, measured in the same rounds but not counted
//                in orders_per_second
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "records/order_records.h"

namespace {

// Thread CPU time: the figures stay comparable while other programs share the cores.
struct Clock {
  using duration = std::chrono::nanoseconds;
  using time_point = std::chrono::time_point<Clock, duration>;
  static time_point now() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return time_point(duration(static_cast<long long>(ts.tv_sec) * 1000000000LL + ts.tv_nsec));
  }
};

const char* const kDishes[] = {"宫保鸡丁", "鱼香肉丝",   "麻婆豆腐",          "红烧牛肉面",
                               "扬州炒饭", "酸辣土豆丝", "可口可乐（330ml）", "番茄炒蛋盖饭"};
const char* const kNames[] = {"张先生", "李女士", "王小姐", "赵师傅", "陈同学"};
const char* const kStreets[] = {"杭州市西湖区文三路478号华星时代广场A座12楼", "上海市浦东新区张江路88号3幢",
                                "北京市海淀区中关村大街27号中关村大厦1103室"};

std::string BuildAnswer(int aOrders) {
  std::string s = R"({"bResult":true,"errMsg":"","sErrCode":"123456","oResult":[)";
  const long long t0 = 1700000000;
  for (int i = 0; i < aOrders; ++i) {
    const std::string id = std::to_string(27019000000000000LL + i);
    if (i) s += ',';
    s += R"({"wmid":"100000","takeaway_type":"1","ePoiId":"100000_0001","orderId":")" + id + R"(","orderIdView":")" +
         id + R"(","order_type":"1","daySeq":)" + std::to_string(i % 200 + 1) +
         R"(,"payType":2,"status":2,"original_id":"","refundType":0,"back_memo":"","isCompleted":0,)"
         R"("dinnersNumber":2,"caution":"少放辣，不要香菜。到了请打电话\"谢谢\"","orderSendTime":)" +
         std::to_string(t0 + i * 30) +
         R"(,"orderConfirmTime":0,"orderCancelTime":0,"orderCompletedTime":0,)"
         R"("originalPrice":68.5,"total":56.3,"real_total_price":49.8,"refund_price":0,"shippingFee":5,)"
         R"("shipperPhone":"4009208801","poiName":"小王餐厅（文三路店）","poiPhone":"0571-88886666",)"
         R"("poiAddress":"杭州市西湖区文三路100号","isFavorites":0,"isPoiFirstOrder":1,"cityId":"330100",)"
         R"("latitude":30.27854,"longitude":120.12893,"recipientName":")" +
         kNames[i % 5] + R"(","recipientPhone":"138****1234","recipientAddress":")" + kStreets[i % 3] +
         R"(","isThirdShipping":0,"logisticsCode":"1001","logisticsStatus":"0","deliveryTime":0,)"
         R"("logisticsConfirmTime":0,"logisticsFetchTime":0,"logisticsSendTime":0,"logisticsCompletedTime":0,)"
         R"("logisticsId":0,"logisticsName":"美团专送","logisticsDispatcherName":"","logisticsDispatcherMobile":"",)"
         R"("hasInvoiced":0,"invoiceTitle":"","change_value":)" +
         std::to_string(100000 + i) + R"(,"ctime":)" + std::to_string(t0 + i * 30) + R"(,"utime":)" +
         std::to_string(t0 + i * 30 + 5) + R"(,"posOrderDetailList":[)";
    for (int l = 0; l < 3; ++l) {
      if (l) s += ',';
      s += R"({"orderId":")" + id + R"(","order_sort":)" + std::to_string(l + 1) + R"(,"app_food_code":"10)" +
           std::to_string((i + l) % 8) + R"(","food_name":")" + kDishes[(i + l) % 8] +
           R"(","box_num":1,"box_price":1,"sku_id":"5)" + std::to_string(1000 + (i + l) % 8) + R"(","quantity":)" +
           std::to_string(l + 1) +
           R"(,"price":18.8,"unit":"份","food_discount":1,"spec":"大份","food_property":"微辣,加饭",)"
           R"("cart_id":0,"cart_type":"","cart_name":"1号口袋"})";
    }
    s += "]}";
  }
  s += "]}";
  return s;
}

double Seconds(Clock::duration aDuration) {
  return std::chrono::duration<double>(aDuration).count();
}

}  // namespace

int main(int argc, char** argv) {
  // Seconds per measurement (default 3).
  const double budget = argc > 1 ? std::atof(argv[1]) : 3.0;
  const int kOrders = 1000;
  const std::string answer = BuildAnswer(kOrders);

  // Reading: the pull's path (parse and conversion timed separately) and the document path, in
  // alternating rounds so that both see the same machine.
  long long ordersRead = 0, documentOrders = 0;
  Clock::duration parseTime{}, convertTime{}, documentTime{}, textTime{};
  const auto readStart = Clock::now();
  for (int round = 0; Seconds(Clock::now() - readStart) < 2 * budget; ++round) {
    if (round % 2 == 0) {
      const auto t0 = Clock::now();
      Clock::time_point t1;
      Clock::duration text{};
      {
        const nv::TSDKRespond r = nv::TSDKRespondHelper::JSONToRespond(answer);
        t1 = Clock::now();
        nv::TOrderList orders;
        if (!r.bResult || !nv::TOrderHelper::JSONToOrderList(1, r.oResult, orders) || orders.size() != kOrders) {
          std::fprintf(stderr, "conversion failed\n");
          return 1;
        }
        const auto t2 = Clock::now();
        if (r.oResult.Text().size() + 100 < answer.size()) {
          std::fprintf(stderr, "payload text too short\n");
          return 1;
        }
        text = Clock::now() - t2;
      }
      const auto t3 = Clock::now();  // the answer and the records freed
      parseTime += t1 - t0;
      convertTime += t3 - t1 - text;
      textTime += text;
      ordersRead += kOrders;
    } else {
      const auto t0 = Clock::now();
      {
        const nv::TJSONValue doc = nv::TJSONValue::parse(answer);
        nv::TOrderList orders;
        if (!nv::TOrderHelper::JSONToOrderList(1, nv::TObjHelper::Find(doc, "oResult"), orders) ||
            orders.size() != kOrders) {
          std::fprintf(stderr, "document conversion failed\n");
          return 1;
        }
      }
      documentTime += Clock::now() - t0;
      documentOrders += kOrders;
    }
  }
  const double readSeconds = Seconds(parseTime + convertTime);
  const double documentSeconds = Seconds(documentTime);

  // Writing: the flat JSON of every order and its lines.
  nv::TOrderList orders;
  const nv::TSDKRespond r = nv::TSDKRespondHelper::JSONToRespond(answer);
  nv::TOrderHelper::JSONToOrderList(1, r.oResult, orders);
  long long ordersWritten = 0;
  size_t bytes = 0;
  const auto writeStart = Clock::now();
  while (Seconds(Clock::now() - writeStart) < budget) {
    for (const auto& o : orders) {
      bytes += nv::TOrderHelper::GetJSON(*o).size();
      for (const auto& d : o->detaillist) bytes += nv::TOrderDetailHelper::GetJSON(*d).size();
      ++ordersWritten;
    }
  }
  const double writeSeconds = Seconds(Clock::now() - writeStart);

  std::printf("answer_bytes: %zu\n", answer.size());
  std::printf("orders_per_second: %.0f\n", ordersRead / readSeconds);
  std::printf("document_orders_per_second: %.0f\n", documentOrders / documentSeconds);
  std::printf("document_vs_tape_ratio: %.2f\n", (documentSeconds / documentOrders) / (readSeconds / ordersRead));
  std::printf("getjson_per_second: %.0f\n", ordersWritten / writeSeconds);
  std::printf("parse_share: %.2f\n", Seconds(parseTime) / readSeconds);
  std::printf("payload_text_share: %.2f\n", Seconds(textTime) / readSeconds);
  return bytes > 0 ? 0 : 1;
}

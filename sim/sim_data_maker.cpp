/*
 * Builds random order content from fixed tables of dishes, names, places and remarks, drawing
 * every choice from the mt19937_64 the caller owns. The maker keeps only a reference to that
 * generator, so the same seed and the same order of calls give the same data, and every call
 * advances the shared sequence. Line fills each key of one order line from a partial spec or a
 * random dish, and Lines makes a numbered run of such lines.
 */
#include "sim/sim_data_maker.h"

#include <cmath>
#include <iterator>

#include "sim/sim_json.h"

namespace nv::sim {

namespace {

// One entry of the dish table; an empty spec or property means the dish has none.
struct TDishDef {
  const char* code;
  const char* name;
  double price;
  const char* unit;
  const char* spec;
  const char* property;
};

// 22 dishes; Line picks one with equal chance and takes its code, name, price, unit, spec and
// property as the defaults.
const TDishDef kDishes[] = {
    {"10001", "宫保鸡丁", 28.0, "份", "大份", "微辣"}, {"10002", "鱼香肉丝", 26.0, "份", "", "中辣"},
    {"10003", "麻婆豆腐", 18.0, "份", "", "特辣"},     {"10004", "番茄炒蛋", 16.0, "份", "", ""},
    {"10005", "红烧排骨", 42.0, "份", "大份", ""},     {"10006", "酸辣土豆丝", 14.0, "份", "", "微辣"},
    {"10007", "水煮牛肉", 48.0, "份", "", "重辣"},     {"10008", "糖醋里脊", 32.0, "份", "", "酸甜"},
    {"10009", "干煸四季豆", 22.0, "份", "", ""},       {"10010", "蒜蓉西兰花", 18.0, "份", "", ""},
    {"10011", "扬州炒饭", 15.0, "份", "", ""},         {"10012", "牛肉拉面", 22.0, "碗", "大碗", "加香菜"},
    {"10013", "小笼包", 12.0, "笼", "8个", ""},        {"10014", "酸菜鱼", 58.0, "份", "", "微辣"},
    {"10015", "回锅肉", 30.0, "份", "", "中辣"},       {"10016", "米饭", 2.0, "碗", "", ""},
    {"10017", "紫菜蛋花汤", 8.0, "碗", "", ""},        {"10018", "冰镇酸梅汤", 6.0, "杯", "中杯", "少冰"},
    {"10019", "珍珠奶茶", 13.0, "杯", "大杯", "半糖"}, {"10020", "黄焖鸡米饭", 25.0, "份", "", "不要香菜"},
    {"10021", "香辣鸡腿堡", 19.5, "个", "", ""},       {"10022", "可乐", 5.0, "瓶", "330ml", "去冰"},
};

const char* kSurnames[] = {"王", "李", "张", "刘", "陈", "杨", "赵", "黄",
                           "周", "吴", "徐", "孙", "胡", "朱", "高", "林"};
const char* kGiven[] = {"先生", "女士", "小姐", "伟", "芳", "娜", "敏", "静",
                        "磊",   "洋",   "艳",   "勇", "军", "杰", "婷", "强"};
// kCities and kDistricts are paired by index and must keep the same length and order: Address
// takes both with one index, so a district always goes with its city.
const char* kCities[] = {"上海市", "杭州市", "南京市", "苏州市", "广州市", "深圳市", "成都市", "武汉市"};
const char* kDistricts[] = {"浦东新区", "西湖区", "鼓楼区", "姑苏区", "天河区", "南山区", "武侯区", "江汉区"};
const char* kRoads[] = {"人民路", "中山路", "解放路", "建设路", "和平路", "长江路", "新华路", "文化路", "科技园路"};
const char* kPlaces[] = {"阳光小区", "幸福家园", "锦绣花园", "国际大厦", "创业园", "滨江公寓", "金融中心", "大学城"};
// Three of the 13 entries are empty, so Remark gives no remark about 3 times in 13.
const char* kRemarks[] = {"",
                          "",
                          "",
                          "不要辣",
                          "多放醋",
                          "少放盐，谢谢",
                          "请尽快送达",
                          "到了打电话",
                          "放门口就行",
                          "餐具两份",
                          "不要葱花",
                          "送到前台",
                          "发票抬头：某某科技有限公司"};
const char* kShopWords[] = {"老街", "川味", "湘里", "小馆", "食堂", "面馆", "人家", "厨房"};

// N comes from the array type, so the index runs uniformly over 0..N-1 and the result is a
// reference into the static table.
template <typename T, size_t N>
const T& Pick(std::mt19937_64& aRng, const T (&aList)[N]) {
  return aList[std::uniform_int_distribution<size_t>(0, N - 1)(aRng)];
}

// Rounds to cents: 19.456 gives 1945.6, rounded to 1946, then 19.46.
double Round2(double v) {
  return std::round(v * 100.0) / 100.0;
}

}  // namespace

// Both ends are included; aMin must not exceed aMax, as uniform_int_distribution requires.
int TSimDataMaker::Between(int aMin, int aMax) {
  return std::uniform_int_distribution<int>(aMin, aMax)(FRng);
}
double TSimDataMaker::Chance() {
  return std::uniform_real_distribution<double>(0.0, 1.0)(FRng);
}

std::string TSimDataMaker::PersonName() {
  return std::string(Pick(FRng, kSurnames)) + Pick(FRng, kGiven);
}
// Surname plus a fixed title, e.g. "李师傅".
std::string TSimDataMaker::RiderName() {
  return std::string(Pick(FRng, kSurnames)) + "师傅";
}

// A three-digit prefix plus eight random digits gives 11 digits.
std::string TSimDataMaker::Phone() {
  static const char* kPrefixes[] = {"138", "139", "137", "136", "135", "150", "151", "158", "186", "188", "177", "199"};
  std::string p = Pick(FRng, kPrefixes);
  for (int i = 0; i < 8; ++i) p += static_cast<char>('0' + Between(0, 9));
  return p;
}

std::string TSimDataMaker::Address() {
  // One index for city and district, then road, number, place, building and room drawn separately.
  size_t i = std::uniform_int_distribution<size_t>(0, std::size(kCities) - 1)(FRng);
  return std::string(kCities[i]) + kDistricts[i] + Pick(FRng, kRoads) + std::to_string(Between(1, 999)) + "号" +
         Pick(FRng, kPlaces) + std::to_string(Between(1, 30)) + "栋" + std::to_string(Between(101, 2808)) + "室";
}

std::string TSimDataMaker::Remark() {
  return Pick(FRng, kRemarks);
}

std::string TSimDataMaker::ShopName() {
  return std::string(Pick(FRng, kSurnames)) + "记" + Pick(FRng, kShopWords);
}

// A dish is picked on every call, even when the spec overrides all of its fields, so the random
// sequence advances the same way whatever the spec holds.
nlohmann::ordered_json TSimDataMaker::Line(const std::string& aOrderId, int aSort,
                                           const nlohmann::ordered_json& aSpec) {
  const TDishDef& d = Pick(FRng, kDishes);
  // Spec strings are used as they stand; other values are dumped as JSON text, and null or missing
  // falls back to aDef.
  auto str = [&](const char* aKey, const std::string& aDef) {
    auto it = aSpec.find(aKey);
    if (it == aSpec.end() || it->is_null()) return aDef;
    return it->is_string() ? it->get<std::string>() : it->dump();
  };
  auto num = [&](const char* aKey, double aDef) { return NumField(aSpec, aKey, aDef); };
  std::string code = str("app_food_code", d.code);
  nlohmann::ordered_json l;
  l["orderId"] = aOrderId;
  l["order_sort"] = static_cast<int>(num("order_sort", aSort));
  // The sku default is built from the chosen code, so a spec app_food_code of "A1" gives "skuA1".
  l["app_food_code"] = code;
  l["food_name"] = str("food_name", d.name);
  l["sku_id"] = str("sku_id", "sku" + code);
  // Between(1, 3) is evaluated before the lookup, so a random number is drawn even when the spec
  // gives a quantity; integer fields cut off any fraction the spec gives.
  l["quantity"] = static_cast<int>(num("quantity", Between(1, 3)));
  // A spec price of 9.999 becomes 10.
  l["price"] = Round2(num("price", d.price));
  l["unit"] = str("unit", d.unit);
  l["food_discount"] = static_cast<int>(num("food_discount", 1));
  l["spec"] = str("spec", d.spec);
  l["food_property"] = str("food_property", d.property);
  l["box_num"] = static_cast<int>(num("box_num", 1));
  l["box_price"] = Round2(num("box_price", 1.0));
  l["cart_id"] = static_cast<int>(num("cart_id", 0));
  l["cart_type"] = str("cart_type", "");
  l["cart_name"] = str("cart_name", "1号口袋");
  return l;
}

// Lines are numbered from 1 with an empty spec, so each is a random dish; aCount of 0 or less
// gives an empty array.
nlohmann::ordered_json TSimDataMaker::Lines(const std::string& aOrderId, int aCount) {
  nlohmann::ordered_json arr = nlohmann::ordered_json::array();
  for (int i = 0; i < aCount; ++i) arr.push_back(Line(aOrderId, i + 1, nlohmann::ordered_json::object()));
  return arr;
}

}  // namespace nv::sim

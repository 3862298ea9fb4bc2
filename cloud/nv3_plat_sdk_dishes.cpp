// TNV3PlatSDK: the dish actions (menu download and upload, pictures, dish mapping). The picture
// re-encoding needs QtGui, so this file is a library of its own (nv_cloud_dishes) that only the
// programs that sync the menu link.
#include "cloud/nv3_plat_sdk.h"

#include <exception>
#include <filesystem>

#include "cloud/nv3_plat_sdk_internal.h"
#include "cloud/nv_net.h"
#include "foundation/date_time.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/obj_helper.h"

namespace nv {

using nv3sdk_detail::PayloadToList;
using nv3sdk_detail::PlatText;
using nv3sdk_detail::SynBranchNo;
using nv3sdk_detail::SynSoftId;
using nv3sdk_detail::SynWmId;
using nv3sdk_detail::TJsonObj;

// Sends only the shop key as "ePoiId"; aPlatId is not put into the request, and a blank branch
// fails in CheckBranch before anything is built.
bool TNV3PlatSDK::waimai_downloaddishes(int aPlatId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("querybaselist", j.Text(), TPattern::Payload, aResult);
}

// Reads the payload that the first overload left in aResult; PayloadToList clears aItemList first,
// so a blank, "[]" or null payload ends with an empty list and true. On success aResult still
// holds the payload text, and the records are built with the object's FPlatformId and the current
// soft id and branch number.
bool TNV3PlatSDK::waimai_downloaddishes(int aPlatId, TItemList& aItemList, std::string& aResult) {
  if (!waimai_downloaddishes(aPlatId, aResult)) return false;
  std::string softId = SynSoftId(), branchNo = SynBranchNo();
  return PayloadToList(
      aResult, aItemList,
      [&](const TJSONValue& a) { return TItemHelper::JSONToItemList(FPlatformId, softId, branchNo, a, aItemList); },
      aResult);
}

// Each call reads the current wmid and branch, so the element follows the sync data of the moment;
// with no sync data both are empty and EpoiId is just "_". "price" goes out as a bare JSON number
// while "boxPrice" is a quoted string, both through the "#0.00" format; the integer fields are
// bare numbers.
std::string TNV3PlatSDK::ItemElement(const TItem& aItem) {
  std::string wmid = SynWmId(), branch = SynBranchNo();
  TJsonObj j;
  j.Str("wmid", wmid)
      .Str("branch_no", branch)
      .Str("EpoiId", wmid + "_" + branch)
      .Str("is_valid", "1")
      .Str("EDishCode", aItem.item_no)
      .Str("dishId", aItem.item_plat_no)
      .Str("dishSkuId", aItem.item_plat_no)
      .Str("category_no", aItem.cls_no)
      .Str("dishName", aItem.item_name)
      .Str("unit", aItem.item_unit)
      .Raw("price", FormatFloat("#0.00", aItem.item_price))
      .Str("spec", aItem.item_spec)
      .Num("boxNum", aItem.box_num)
      .Str("boxPrice", FormatFloat("#0.00", aItem.box_price))
      .Str("description", aItem.remark)
      .Num("isSoldout", aItem.is_soldout)
      .Num("minOrderCount", aItem.min_order)
      .Num("sequence", aItem.item_sort);
  return j.Text();
}

// parent_no is always "0", so every category is sent as top level; cls_disp goes out as the
// record's text.
std::string TNV3PlatSDK::ClsElement(const TItemCls& aCls) {
  std::string wmid = SynWmId(), branch = SynBranchNo();
  TJsonObj j;
  j.Str("wmid", wmid)
      .Str("branch_no", branch)
      .Str("ePoiId", wmid + "_" + branch)
      .Str("category_no", aCls.cls_no)
      .Str("categoryName", aCls.cls_Name)
      .Str("parent_no", "0")
      .Num("cls_sort", aCls.cls_sort)
      .Str("cls_disp", aCls.cls_disp);
  return j.Text();
}

// The platform's own picture id wins: platform 1 reads pic_id1 and any other platform pic_id2, and
// a blank one falls back to pic_id. pic_uri is URL-encoded inside the JSON, so "a b/c" is sent as
// "a+b%2Fc".
std::string TNV3PlatSDK::PicElement(int aPlatId, const TItemPic& aPic) {
  std::string wmid = SynWmId(), branch = SynBranchNo();
  std::string picId = aPlatId == 1 ? aPic.pic_id1 : aPic.pic_id2;
  if (picId.empty()) picId = aPic.pic_id;
  TJsonObj j;
  j.Str("wmid", wmid)
      .Str("branch_no", branch)
      .Str("ePoiId", wmid + "_" + branch)
      .Str("EDishCode", aPic.item_no)
      .Str("imageName", aPic.pic_name)
      .Str("picture_id", picId)
      .Num("pic_sort", aPic.pic_sort)
      .Str("pic_path", TNvNet::UrlEncode(aPic.pic_uri))
      .Str("last_date", FormatDateTime("yyyy-MM-dd hh:nn:ss", aPic.modify_date))
      .Num("last_change", aPic.last_change);
  return j.Text();
}

// The three texts are spliced in as raw JSON arrays, so each must already be comma-separated
// elements; an empty text becomes "[]".
bool TNV3PlatSDK::waimai_uploaddishes(int aPlatId, const std::string& aItemList, const std::string& aPicList,
                                      const std::string& aClsList, std::string& aResult) {
  if (!CheckBranch(TPattern::Status, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Raw("itemList", "[" + aItemList + "]")
      .Raw("picList", "[" + aPicList + "]")
      .Raw("clsList", "[" + aClsList + "]");
  // The service reads the menu in the shops' ANSI code page: what it cannot hold becomes "?".
  std::string json = AnsiToUtf8(Utf8ToAnsi(j.Text()));
  Log("uploaddishes->" + json);
  return Call("uploaddishes", json, TPattern::Status, aResult);
}

// Checks run in this order: a null item list fails, an empty item list succeeds with a message and
// sends nothing, then a null or empty category list fails. The picture list is optional: null or
// empty sends "[]".
bool TNV3PlatSDK::waimai_uploaddishes(int aPlatId, const TItemList* aItemList, const TItemPicList* aPicList,
                                      const TItemClsList* aClsList, std::string& aResult) {
  if (!aItemList) {
    aResult = "菜品信息列表不能为空";
    return false;
  }
  if (aItemList->empty()) {
    aResult = "无待传菜品信息";
    return true;
  }
  if (!aClsList) {
    aResult = "菜品分类信息不能为空";
    return false;
  }
  if (aClsList->empty()) {
    aResult = "菜品分类不能为空";
    return false;
  }
  // Joins the elements with commas; the lists hold pointers, so each record is dereferenced before
  // it is written.
  auto join = [](auto& aList, auto aElement) {
    std::string out;
    for (const auto& rec : aList) {
      if (!out.empty()) out += ',';
      out += aElement(*rec);
    }
    return out;
  };
  std::string items = join(*aItemList, [](const TItem& r) { return ItemElement(r); });
  std::string cls = join(*aClsList, [](const TItemCls& r) { return ClsElement(r); });
  std::string pics;
  if (aPicList && !aPicList->empty()) {
    pics = join(*aPicList, [aPlatId](const TItemPic& r) { return PicElement(aPlatId, r); });
    Log("平台[" + PlatText(aPlatId) + "]菜品图片：" + pics);
  }
  if (items.empty() && cls.empty() && pics.empty()) {
    aResult = "菜品类别图片都为空";
    return true;
  }
  return waimai_uploaddishes(aPlatId, items, pics, cls, aResult);
}

// Bytes below 0x80 are copied; every other byte starts a two-byte code, and a lead byte with
// nothing after it ends the scan. Only lead bytes 0xB0 to 0xD7 can give a letter; every other pair
// is dropped whole.
std::string TNV3PlatSDK::PinyinInitials(const std::string& aName) {
  struct TBound {
    int code;
    char letter;
  };
  static const TBound kBounds[] = {{0xB0A1, 'A'}, {0xB0C5, 'B'}, {0xB2C1, 'C'}, {0xB4EE, 'D'}, {0xB6EA, 'E'},
                                   {0xB7A2, 'F'}, {0xB8C1, 'G'}, {0xB9FE, 'H'}, {0xBBF7, 'J'}, {0xBFA6, 'K'},
                                   {0xC0AC, 'L'}, {0xC2E8, 'M'}, {0xC4C3, 'N'}, {0xC5B6, 'O'}, {0xC5BE, 'P'},
                                   {0xC6DA, 'Q'}, {0xC8BB, 'R'}, {0xC8F6, 'S'}, {0xCBFA, 'T'}, {0xCDDA, 'W'},
                                   {0xCEF4, 'X'}, {0xD1B9, 'Y'}, {0xD4D1, 'Z'}};
  std::string ansi = Utf8ToAnsi(aName);
  std::string out;
  for (size_t i = 0; i < ansi.size(); ++i) {
    auto lead = static_cast<unsigned char>(ansi[i]);
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      continue;
    }
    if (i + 1 >= ansi.size()) break;
    // Example: the bytes 0xB0 0xC5 form the code 0xB0C5.
    int code = (lead << 8) | static_cast<unsigned char>(ansi[++i]);
    if (lead < 0xB0 || lead > 0xD7) continue;
    // This one code is mapped to 'S' outright instead of through the table.
    if (code == 0xB2CE) {
      out += 'S';
      continue;
    }
    // kBounds is ascending, so the loop keeps the letter of the last bound not above the code:
    // 0xB0C5 and 0xB2C0 both give 'B', 0xB2C1 gives 'C'. A code below 0xB0A1 leaves letter at 0
    // and adds nothing.
    char letter = 0;
    for (const auto& b : kBounds)
      if (code >= b.code) letter = b.letter;
    if (letter) out += letter;
  }
  return out;
}

// Fails before any request for a blank name, a path that is not a regular file (a folder or a
// missing file) or a platform other than 1 or 2.
bool TNV3PlatSDK::waimai_uploadimg(int aPlatId, const std::string& aImgFile, std::string& aResult) {
  namespace fs = std::filesystem;
  std::string file = Trim(aImgFile);
  if (file.empty()) return Fail("图片文件不能为空", TPattern::Status, aResult);
  std::error_code ec;
  if (!fs::is_regular_file(fs::path(file), ec)) return Fail("图片文件不存在", TPattern::Status, aResult);
  fs::path path = fs::path(file);
  std::string name = path.filename().string();
  std::string imageName, bytes = "[]", erro;
  if (aPlatId == 1) {
    imageName = PinyinInitials(name);
    std::string list;
    // Reads the bytes up to twice; an empty list after both tries becomes the error and the
    // request is not sent.
    for (int i = 0; i < 2 && list.empty(); ++i) list = TnvLib::GetImgBytes(file);
    if (list.empty()) erro = "无法读取图片数据";
    bytes = "[" + list + "]";
  } else if (aPlatId == 2) {
    // Up to three tries; a success clears the message of an earlier failed try. For this platform
    // the Base64 text travels in imageName and "file" stays "[]".
    for (int i = 0; i < 3 && imageName.empty(); ++i) {
      try {
        imageName = TnvLib::GetImgBase64(file, 480, 0);
        erro.clear();
      } catch (const std::exception& e) {
        erro = e.what();
      }
    }
    if (imageName.empty() && erro.empty()) erro = "编码结果为空";
  } else {
    return Fail("平台不支持", TPattern::Status, aResult);
  }
  if (!erro.empty()) return Fail("图片" + name + "转换出错，可能格式有误：" + erro, TPattern::Status, aResult);

  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId))
      .Str("ePoiId", ShopKey())
      .Str("imageName", imageName)
      .Str("filePath", TNvNet::UrlEncode(path.parent_path().string()))
      .Raw("file", bytes);
  std::string answer;
  // The flag of waimai_request is not used; success is read from the parsed answer instead.
  waimai_request("uploadimg", j.Text(), answer);
  TSDKRespond r = TSDKRespondHelper::JSONToRespond(answer);
  aResult = r.errMsg;
  // A success without oResult leaves errMsg in aResult; an object or array oResult counts as a
  // failure, since only a plain value is taken as the picture id.
  if (r.bResult && r.oResult) {
    if (r.oResult->is_structured()) {
      aResult = "上传图片成功，但是获取返回图片ID出错：返回的不是图片ID";
      TnvLib::Log(aResult);
      return false;
    }
    aResult = TObjHelper::GetJSONValue(r.oResult);
  }
  return r.bResult;
}

// Names that already contain '/' are used as they are; otherwise pic_path is put in front with one
// '/' between, so "img" and "a.jpg" give "img/a.jpg". Pictures before a failure keep their new
// ids, and aResult then holds the failure text.
bool TNV3PlatSDK::waimai_uploadimg(int aPlatId, TItemPicList& aPicList, std::string& aResult) {
  for (auto& pic : aPicList) {
    std::string file = pic->pic_name;
    if (file.find('/') == std::string::npos && !pic->pic_path.empty()) {
      std::string folder = pic->pic_path;
      if (!EndsWith(folder, "/")) folder += "/";
      file = folder + file;
    }
    if (!waimai_uploadimg(aPlatId, file, aResult)) return false;
    pic->pic_id = aResult;
    if (aPlatId == 1) pic->pic_id1 = aResult;
    if (aPlatId == 2) pic->pic_id2 = aResult;
  }
  return true;
}

// Always fails with a fixed message and sends nothing.
bool TNV3PlatSDK::waimai_cleardishes(int aPlatId, std::string& aResult) {
  aResult = "接口不再做支持";
  return false;
}

bool TNV3PlatSDK::waimai_uploaddishmapping(int aPlatId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("ePoiId", ShopKey());
  return Call("uploaddishmapping", j.Text(), TPattern::Payload, aResult);
}

// The action sent is "uploaddishestowm". A failure on platform 1 whose message carries the marker
// is rewritten: each object of the error list becomes app_food_code followed by error_msg, joined
// by commas, so code A1 with "x" and A2 with "y" give "A1x,A2y". Every failure path returns false.
bool TNV3PlatSDK::waimai_uploaddishestomt(int aPlatId, std::string& aResult) {
  if (!CheckBranch(TPattern::Payload, aResult)) return false;
  TJsonObj j;
  j.Str("takeawayType", PlatText(aPlatId)).Str("ePoiId", ShopKey());
  if (Call("uploaddishestowm", j.Text(), TPattern::Payload, aResult)) return true;
  TnvLib::Log("上传商品到平台失败：" + aResult, true);
  static const std::string kMarker = "商品更新,存在异常:";
  auto p = aResult.find(kMarker);
  if (aPlatId != 1 || p == std::string::npos) return false;
  std::string rest = ReplaceAll(aResult.substr(p + kMarker.size()), "\\", "");
  try {
    // Wrapping the text as the value of one member lets a bare array be read; a text that does not
    // parse lands in the catch.
    TJSONValue doc = TJSONValue::parse("{\"errolist\":" + rest + "}");
    std::string list;
    for (const auto& e : doc.at("errolist")) {
      if (!e.is_object()) continue;
      if (!list.empty()) list += ',';
      list += TObjHelper::GetStr(e, "app_food_code") + TObjHelper::GetStr(e, "error_msg");
    }
    if (!list.empty()) aResult = list;
  } catch (...) {
    // An unreadable error list leaves the service message as it is.
  }
  return false;
}

}  // namespace nv

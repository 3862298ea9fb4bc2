// The menu on the platforms: the uploaders' picture and item passes, the download of the
// platforms' dishes and the dish mapping. The catalogue is the shop's shared one (account "0").
#include <algorithm>
#include <filesystem>

#include "cloud/nv3_plat_sdk.h"
#include "core/nvo2o_lib.h"
#include "foundation/nv_lib.h"
#include "foundation/text.h"
#include "records/syn_data.h"
#include "store/nvo2o_dm.h"

namespace nv {

namespace {

// Every menu call below passes this shared catalogue account rather than the logged-in one, so the
// cursors and rows are the same whoever logs in.
const std::string& kCatalogueWm = TNVO2OLib::kCatalogueWm;

// A picture name from the store must be a bare file name: the file is looked for in the picture's
// own folder and nowhere else.
bool IsBareFileName(const std::string& aName) {
  // A name is refused when it is empty, has a separator of either kind, or is "." or "..":
  // "a/b.jpg" and "..\\x.jpg" fail, while "b.jpg" passes.
  return !aName.empty() && aName.find('/') == std::string::npos && aName.find('\\') == std::string::npos &&
         aName != "." && aName != "..";
}

}  // namespace

// Joins pic_path and pic_name with exactly one slash: "img" or "img/" with "x.jpg" both give
// "img/x.jpg", and an empty path gives the bare name.
std::string TNVO2OLib::ItemPicFile(const TItemPic& aPic, std::string& aErro) {
  // An empty return is the failure signal; callers test the result for emptiness and read the
  // reason from aErro.
  if (!IsBareFileName(aPic.pic_name)) {
    aErro = "图片文件名无效：" + aPic.pic_name;
    return std::string();
  }
  std::string folder = aPic.pic_path;
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + aPic.pic_name;
}

// Reads the picture cursor, loads the pictures changed since it, uploads each and stores the id
// the platform returns. The cursor moves past the highest change only when no picture failed.
bool TNVO2OLib::Intf_DoUploadPics(int aPlatId, std::string& aErro) {
  const std::string soft = GSyn->SoftId(), branch = GSyn->BranchNo();
  std::string err;
  int64_t m = FDM->GetTransPicMaxChange1(kCatalogueWm, aPlatId, soft, branch, &err);
  // A negative cursor means the store could not be read, so nothing is pulled from an unknown
  // point.
  if (m < 0) {
    aErro = "读取图片变更号失败：" + err;
    return false;
  }
  TItemPicList pics;
  if (!FDM->GetTransPics(kCatalogueWm, aPlatId, soft, branch, pics, m, aErro)) return false;
  // An empty selection counts as a failure with a note, so the cursor is left where it is.
  bool result = !pics.empty();
  if (!result) aErro = "无待上传图片";
  for (auto& pic : pics) {
    // The highest change includes pictures skipped below, so a pass that ends well moves the
    // cursor past them too.
    m = std::max<int64_t>(m, pic->last_change);
    const std::string tag = pic->item_no + "[" + IntToStr(pic->pic_sort) + "]";
    std::string fileErr;
    const std::string file = ItemPicFile(*pic, fileErr);
    if (file.empty()) {
      result = false;
      aErro += "\r\n上传商品图片" + tag + "失败：" + fileErr;
      Log("[上传图片]：" + pic->pic_name + "出错：" + fileErr, true);
      continue;
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) {
      // A picture whose file is gone is left out; the rest of the menu goes on.
      Log("[上传图片]，文件不存在：" + file, true);
      // The result stays true here, so the cursor can still move past the missing picture.
      continue;
    }
    std::string picId;
    // On failure picId holds the platform's error text, which is why it is added to aErro.
    if (!FPlatSDK->waimai_uploadimg(aPlatId, file, picId)) {
      result = false;
      aErro += "\r\n上传商品图片" + tag + "失败：" + picId;
      Log("[上传图片]：" + file + "出错：" + picId, true);
      continue;
    }
    pic->pic_id = picId;
    // pic_id holds the id from the latest upload; pic_id1 and pic_id2 keep separate copies for
    // platforms 1 and 2.
    if (aPlatId == 1) pic->pic_id1 = picId;
    if (aPlatId == 2) pic->pic_id2 = picId;
    std::string dbErr;
    if (!FDM->SetItemPicId(pic->wmid, StrToIntDef(pic->platId, 0), pic->softId, pic->branch_no, pic->item_no,
                           pic->pic_sort, picId, aPlatId, dbErr)) {
      result = false;
      aErro += "\r\n更新商品图片" + tag + "失败：" + dbErr;
    }
  }
  // Pictures at changes 7 and 12 read from cursor 5 leave m at 12, so the next pass starts at 13.
  if (result) FDM->SetTransItemPicChange1(kCatalogueWm, aPlatId, soft, branch, m + 1);
  return result;
}

// Counts the catalogue items whose change is at or after aMaxChange for this platform and branch.
int TNVO2OLib::Intf_GetMaxChangeItemsTotal(int aPlatId, int aMaxChange, std::string& aErro) {
  return FDM->GetTransItemsTotal(kCatalogueWm, aPlatId, GSyn->SoftId(), GSyn->BranchNo(), aMaxChange, aErro);
}

// aMaxChange returns the stored cursor. When no item changed, recorded deletions count as changes
// and are removed as soon as they are counted. A positive count is then replaced by the size of
// the whole menu: a cursor of 40 with 3 changed items returns the total from change 0.
int TNVO2OLib::Intf_GetUploadItemsTotal(int aPlatId, int& aMaxChange, std::string& aErro) {
  const std::string soft = GSyn->SoftId(), branch = GSyn->BranchNo();
  std::string err;
  const int64_t cursor = FDM->GetTransItemMaxChange1(kCatalogueWm, aPlatId, soft, branch, &err);
  if (cursor < 0) {
    aMaxChange = 0;
    aErro = "读取商品变更号失败：" + err;
    return 0;
  }
  aMaxChange = static_cast<int>(cursor);
  int n = Intf_GetMaxChangeItemsTotal(aPlatId, aMaxChange, aErro);
  if (n == 0) {
    const std::string plat = IntToStr(aPlatId);
    n = FDM->GetDelRecord("o2o_t_item_info", "", plat, soft, branch);
    if (n > 0) FDM->RemoveDelRecord("o2o_t_item_info", "", plat, soft, branch);
  }
  // Zero means nothing to send, and a negative count is passed on as it is.
  if (n <= 0) return n;
  // Any change sends the whole menu.
  return Intf_GetMaxChangeItemsTotal(aPlatId, 0, aErro);
}

bool TNVO2OLib::Intf_DoUploadItems(int aPlatId, int aMaxChange, int aPageSize, int aPageIndex, std::string& aResult) {
  (void)aPageSize;  // the whole selection goes in one request
  const std::string soft = GSyn->SoftId(), branch = GSyn->BranchNo();
  TItemList items;
  TItemClsList cls;
  TItemPicList pics;
  // Change 0 selects the whole catalogue, matching the total given by Intf_GetUploadItemsTotal.
  if (!FDM->GetTransItems(kCatalogueWm, aPlatId, soft, branch, 0, aPageIndex, 0, items, cls, pics, aResult)) {
    Log("上传商品数据时异常：" + aResult);
    return false;
  }
  if (!FPlatSDK->waimai_uploaddishes(aPlatId, &items, &pics, &cls, aResult)) {
    Log("上传商品数据时异常：" + aResult);
    return false;
  }
  int64_t m = aMaxChange;
  // m starts at the cursor the caller read, so it never falls below it.
  for (const auto& item : items) m = std::max<int64_t>(m, item->last_change);
  // Platform 1 follows the upload with the dish mapping, and every other platform with
  // waimai_uploaddishestomt.
  const bool pushed = aPlatId == 1 ? FPlatSDK->waimai_uploaddishmapping(aPlatId, aResult)
                                   : FPlatSDK->waimai_uploaddishestomt(aPlatId, aResult);
  if (!pushed) {
    Log("上传商品数据时异常：" + aResult);
    return false;
  }
  // The cursor moves only after both the upload and the follow-up push have succeeded.
  FDM->SetTransItemChange1(kCatalogueWm, aPlatId, soft, branch, m + 1);
  return true;
}

bool TNVO2OLib::Intf_DoUploadItemMap(int aPlatId, std::string& aErro) {
  return FPlatSDK->waimai_uploaddishmapping(aPlatId, aErro);
}

bool TNVO2OLib::Intf_DoPlatItemClear(int aPlatId, std::string& aResult) {
  // Nothing follows when the clear fails; after a clear, platform 2 stops, and other platforms run
  // the follow-up push.
  if (!FPlatSDK->waimai_cleardishes(aPlatId, aResult)) return false;
  if (aPlatId != 2) return FPlatSDK->waimai_uploaddishestomt(aPlatId, aResult);
  return true;
}

// Stores each downloaded dish under the catalogue account, naming each failed dish by number and
// name in aErro, then removes stored dishes whose SKU the answer no longer lists.
bool TNVO2OLib::Intf_DownloadItems(int aPlatId, std::string& aErro) {
  const std::string soft = GSyn->SoftId(), branch = GSyn->BranchNo();
  TItemList dishes;
  std::string result;
  if (!FPlatSDK->waimai_downloaddishes(aPlatId, dishes, result)) {
    aErro = result;
    return false;
  }
  aErro.clear();
  bool allStored = true;
  std::string keepSkus;
  for (const auto& dish : dishes) {
    // Builds a comma list such as "11,12,15"; dishes without a SKU add nothing to it.
    if (!dish->sku_id.empty()) keepSkus += (keepSkus.empty() ? "" : ",") + dish->sku_id;
    std::string err;
    // SetPlatItem must return 1; any other value counts as a failure, but the loop goes on with
    // the other dishes.
    if (FDM->SetPlatItem(kCatalogueWm, aPlatId, soft, branch, dish->item_plat_no, dish.get(), err) != 1) {
      allStored = false;
      if (!aErro.empty()) aErro += "，";
      // The dish's own name is preferred, with the platform's name used when it is empty.
      aErro += dish->item_plat_no + "、" + (dish->item_name.empty() ? dish->item_plat_name : dish->item_name);
      Log("下载商品保存失败：" + err);
    }
  }
  // Dishes the platform no longer has are removed (only when the answer named some SKUs, so that
  // an answer without them never empties the list).
  if (!keepSkus.empty()) {
    std::string err;
    // A failed removal is only logged and does not change the result.
    if (FDM->ClearPlatItem(kCatalogueWm, aPlatId, soft, branch, keepSkus, err) != 1)
      Log("下载商品时清除不存在商品失败：" + err, true);
  }
  // False when any dish could not be stored, even though the others were kept.
  return allStored;
}

}  // namespace nv

// Menu upload operations of the upload threads. Uploading the POS menu to the platforms is not
// part of this build yet: the operations report that plainly instead of pretending to succeed.
#include "core/nvo2o_lib.h"

namespace nv {

namespace {
const char* kNotAvailable = "本版本未启用商品上传功能";
}

bool TNVO2OLib::Intf_DoUploadPics(int aPlatId, std::string& aErro) {
  aErro = kNotAvailable;
  return false;
}

int TNVO2OLib::Intf_GetUploadItemsTotal(int aPlatId, int& aMaxChange, std::string& aErro) {
  aMaxChange = 0;
  aErro = kNotAvailable;
  return 0;
}

int TNVO2OLib::Intf_GetMaxChangeItemsTotal(int aPlatId, int aMaxChange, std::string& aErro) {
  aErro = kNotAvailable;
  return 0;
}

bool TNVO2OLib::Intf_DoUploadItems(int aPlatId, int aMaxChange, int aPageSize, int aPageIndex, std::string& aResult) {
  aResult = kNotAvailable;
  return false;
}

bool TNVO2OLib::Intf_DoPlatItemClear(int aPlatId, std::string& aResult) {
  // Clearing a platform's dishes is no longer offered by the service.
  aResult = "接口不再做支持";
  return false;
}

}  // namespace nv

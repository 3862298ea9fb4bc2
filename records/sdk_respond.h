// The answer envelope of the cloud service: every answer is a JSON object with "bResult",
// "errMsg", "sErrCode" and the value "oResult".
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "records/obj_helper.h"

namespace nv {

namespace detail {
class TAnswerDoc;  // a parsed answer (answer_doc.h)
}

// The "oResult" of a parsed answer. It reads like a pointer to the JSON value (nullptr when the
// answer had none) and stays valid as long as any copy of it lives. The value itself is built
// from the answer's text the first time it is looked at: the order and refund converters read the
// answer without it, so a pull of many orders never builds the document.
class TRespondResult {
 public:
  TRespondResult() = default;
  explicit TRespondResult(std::shared_ptr<const detail::TAnswerDoc> aAnswer) : FAnswer(std::move(aAnswer)) {}

  const TJSONValue* get() const;
  operator const TJSONValue*() const { return get(); }
  const TJSONValue* operator->() const { return get(); }
  const TJSONValue& operator*() const { return *get(); }
  // Whether the answer had the value (builds nothing).
  explicit operator bool() const { return FAnswer != nullptr; }
  friend bool operator==(const TRespondResult& aResult, std::nullptr_t) { return !aResult.FAnswer; }

  // Kind tests that build nothing.
  bool IsNull() const;
  bool IsArray() const;
  // The value's JSON text: as the answer carried it, or written compactly when the answer was
  // read into a document; empty when there is no value.
  std::string Text() const;

  const detail::TAnswerDoc* Answer() const { return FAnswer.get(); }

 private:
  std::shared_ptr<const detail::TAnswerDoc> FAnswer;
};

// One parsed service answer.
struct TSDKRespond {
  TRespondResult oResult;
  bool bResult = false;
  std::string errMsg;
  std::string sErrCode;
};
using PSDKRespond = std::unique_ptr<TSDKRespond>;

class TSDKRespondHelper {
 public:
  // Never raises. Blank text: bResult false, empty texts. Not a JSON object, or "bResult",
  // "errMsg" or "sErrCode" missing: bResult false, errMsg "解析返回数据出错".
  static TSDKRespond JSONToRespond(const std::string& aText);
};

}  // namespace nv

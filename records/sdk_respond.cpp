// The answer envelope of the cloud service: "bResult", "errMsg", "sErrCode" and the "oResult"
// value, read from the tape when it can be and as a document otherwise.
#include "records/sdk_respond.h"

#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/text.h"
#include "records/answer_doc.h"
#include "records/json_tape.h"

namespace nv {

using namespace detail;

namespace {
const char* const kParseError = "解析返回数据出错";
using H = TObjHelper;
}  // namespace

// --- TRespondResult ---

const TJSONValue* TRespondResult::get() const {
  return FAnswer ? FAnswer->Value() : nullptr;
}

bool TRespondResult::IsNull() const {
  if (!FAnswer) return false;
  if (FAnswer->InTape()) return TTapeSource::IsNull(FAnswer->node);
  return FAnswer->value && FAnswer->value->is_null();
}

bool TRespondResult::IsArray() const {
  if (!FAnswer) return false;
  if (FAnswer->InTape()) return TTapeSource::IsArray(FAnswer->node);
  return FAnswer->value && FAnswer->value->is_array();
}

std::string TRespondResult::Text() const {
  if (!FAnswer) return std::string();
  if (FAnswer->InTape()) {
    const std::string_view raw = FAnswer->Raw();
    if (!raw.empty()) return std::string(raw);
    return FAnswer->Value()->dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
  }
  if (!FAnswer->value) return std::string();
  return FAnswer->value->dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
}

// --- TSDKRespondHelper ---

namespace {

bool IsBlankText(const std::string& aText) {
  for (char c : aText) {
    if (static_cast<unsigned char>(c) > ' ') return false;
  }
  return true;
}

// The four keys from an answer the tape took; the last value of a key given twice counts.
bool RespondFromTape(const std::shared_ptr<TAnswerDoc>& aAnswer, TSDKRespond& aRespond) {
  using THandle = TTapeSource::THandle;
  const THandle root{aAnswer->tape.Root(), true};
  THandle result, b, e, c;
  TTapeSource::ForEachMember(root, [&](std::string_view aKey, const THandle& aValue) {
    if (aKey == "oResult") {
      result = aValue;
    } else if (aKey == "bResult") {
      b = aValue;
    } else if (aKey == "errMsg") {
      e = aValue;
    } else if (aKey == "sErrCode") {
      c = aValue;
    }
  });
  if (result.present) {
    aAnswer->node = result;
    aRespond.oResult = TRespondResult(aAnswer);
  }
  aRespond.bResult = SameText(Trim(H::GetJSONValue(TTapeSource::Scalar(b))), "true");
  aRespond.errMsg = H::GetJSONValue(TTapeSource::Scalar(e));
  aRespond.sErrCode = H::GetJSONValue(TTapeSource::Scalar(c));
  return b.present && e.present && c.present;
}

// The four keys from an answer parsed into a document.
bool RespondFromDocument(std::string_view aText, const std::shared_ptr<TAnswerDoc>& aAnswer, TSDKRespond& aRespond,
                         bool& aParsed) {
  auto doc = std::make_shared<TJSONValue>(TJSONValue::parse(aText, nullptr, false));
  aParsed = !doc->is_discarded() && doc->is_object();
  if (!aParsed) return false;
  aAnswer->doc = doc;
  aAnswer->value = H::Find(*doc, "oResult");
  if (aAnswer->value) aRespond.oResult = TRespondResult(aAnswer);
  const TJSONValue* b = H::Find(*doc, "bResult");
  const TJSONValue* e = H::Find(*doc, "errMsg");
  const TJSONValue* c = H::Find(*doc, "sErrCode");
  aRespond.bResult = SameText(Trim(H::GetJSONValue(b)), "true");
  aRespond.errMsg = H::GetJSONValue(e);
  aRespond.sErrCode = H::GetJSONValue(c);
  return b && e && c;
}

}  // namespace

TSDKRespond TSDKRespondHelper::JSONToRespond(const std::string& aText) {
  TSDKRespond r;
  try {
    if (IsBlankText(aText)) return r;
    auto answer = std::make_shared<TAnswerDoc>();
    // One bad text (bytes that are no UTF-8, an escape that is no UTF-16, a raw control character)
    // must not make the whole answer unreadable: such an answer is read in its mended form.
    std::string mended;
    std::string_view text = aText;
    bool inTape = answer->tape.Read(text);
    if (!inTape) {
      mended = RepairJsonText(aText);
      if (mended != aText) {
        text = mended;
        inTape = answer->tape.Read(text);
      }
    }
    bool complete;
    if (inTape) {
      if (!answer->tape.Root().is_object()) {
        r.errMsg = kParseError;
        return r;
      }
      complete = RespondFromTape(answer, r);
    } else {
      bool parsed = false;
      complete = RespondFromDocument(text, answer, r, parsed);
      if (!parsed) {
        r = TSDKRespond();
        r.errMsg = kParseError;
        return r;
      }
    }
    if (!complete) {
      r.bResult = false;
      r.errMsg = kParseError;
    }
  } catch (...) {
    r = TSDKRespond();
    r.errMsg = kParseError;
  }
  return r;
}

}  // namespace nv

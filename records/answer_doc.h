// The parsed service answer behind a TRespondResult: shared by the answer envelope
// (sdk_respond.cpp) and the order converters, which read the orders straight from its tape.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "records/json_slots.h"
#include "records/json_tape.h"
#include "records/obj_helper.h"

namespace nv::detail {

// A parsed answer: its text read into a tape, the value's document built when first asked for;
// or, when the tape left the text to nlohmann, the whole answer as a document.
class TAnswerDoc {
 public:
  TJSONTape tape;
  TTapeSource::THandle node;              // the value in the tape
  std::shared_ptr<const TJSONValue> doc;  // the whole answer, when parsed into a document
  const TJSONValue* value = nullptr;      // the value within doc

  bool InTape() const { return node.present; }

  // The value's text in the answer (tape only).
  std::string_view Raw() const {
    std::call_once(FRawOnce, [this] { FRaw = tape.RawMember("oResult"); });
    return FRaw;
  }

  const TJSONValue* Value() const {
    if (!InTape()) return value;
    std::call_once(FOnce, [this] {
      // The tape took the text, so nlohmann reads the value's part of it the same way.
      const std::string_view raw = Raw();
      auto v = std::make_unique<TJSONValue>(TJSONValue::parse(raw, nullptr, false));
      if (raw.empty() || v->is_discarded()) {
        // Never expected: the value was not found in the text; take it from the whole answer.
        const TJSONValue whole = TJSONValue::parse(tape.Text(), nullptr, false);
        const TJSONValue* found = TObjHelper::Find(whole, "oResult");
        *v = found ? *found : TJSONValue();
      }
      FBuilt = std::move(v);
    });
    return FBuilt.get();
  }

 private:
  mutable std::once_flag FOnce, FRawOnce;
  mutable std::unique_ptr<TJSONValue> FBuilt;
  mutable std::string_view FRaw;
};

}  // namespace nv::detail

// Reading the members of a JSON object by key into numbered slots, from a parsed document or
// straight from an answer read into a tape: the converters of the service's records list their
// keys once and read each member with one hash probe.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "records/json_tape.h"
#include "records/obj_helper.h"

namespace nv::detail {

using TScalarKind = TJSONScalar::TKind;

// The keys a converter reads, mapped to slot numbers (their place in the list) with one hash probe
// and one compare per key of the input.
class TKeyTable {
 public:
  template <size_t N>
  explicit TKeyTable(const std::string_view (&aKeys)[N]) : FCount(N) {
    size_t cap = 64;
    while (cap < N * 4) cap <<= 1;
    FSlots.resize(cap);
    FMask = cap - 1;
    int slot = 0;
    for (std::string_view key : aKeys) {
      size_t i = Hash(key) & FMask;
      while (FSlots[i].slot >= 0) i = (i + 1) & FMask;
      FSlots[i] = {key, slot++};
    }
  }

  size_t Count() const { return FCount; }

  // The key's slot, -1 for keys not listed.
  int Find(std::string_view aKey) const {
    if (aKey.empty()) return -1;
    for (size_t i = Hash(aKey) & FMask;; i = (i + 1) & FMask) {
      const TEntry& e = FSlots[i];
      if (e.slot < 0) return -1;
      if (e.key == aKey) return e.slot;
    }
  }

 private:
  struct TEntry {
    std::string_view key;
    int slot = -1;
  };

  static size_t Hash(std::string_view aKey) {
    const auto at = [&](size_t i) { return static_cast<size_t>(static_cast<unsigned char>(aKey[i])); };
    return aKey.size() * 131 + at(0) * 31 + at(aKey.size() / 2) * 7 + at(aKey.size() - 1);
  }

  std::vector<TEntry> FSlots;  // open addressing, size a power of two
  size_t FMask = 0;
  size_t FCount = 0;
};

// Values of a parsed document.
class TDocSource {
 public:
  using THandle = const TJSONValue*;
  static constexpr THandle kNone = nullptr;

  static bool Present(THandle aValue) { return aValue != nullptr; }
  bool IsObject(THandle aValue) const { return aValue && aValue->is_object(); }
  bool IsArray(THandle aValue) const { return aValue && aValue->is_array(); }
  bool IsNull(THandle aValue) const { return aValue && aValue->is_null(); }
  size_t Count(THandle aValue) const { return aValue->size(); }
  TJSONScalar Scalar(THandle aValue) const { return TJSONScalar::Of(aValue); }

  // The value as compact JSON text. Writing is recursive, so a value nested deeper than the tape
  // takes (which only a hostile answer holds) is not written out.
  static constexpr size_t kMaxTextDepth = TJSONTape::kMaxDepth;
  static std::string Text(THandle aValue) {
    if (!aValue) return std::string();
    if (!NestedAtMost(*aValue, kMaxTextDepth)) return "(嵌套层数超过" + std::to_string(kMaxTextDepth) + "，原文未保留)";
    return aValue->dump(-1, ' ', false, TJSONValue::error_handler_t::replace);
  }

  template <class TVisit>
  void ForEachMember(THandle aObject, TVisit&& aVisit) const {
    for (auto it = aObject->begin(); it != aObject->end(); ++it) aVisit(std::string_view(it.key()), &it.value());
  }
  template <class TVisit>
  bool ForEachElement(THandle aArray, TVisit&& aVisit) const {
    for (const auto& element : *aArray) {
      if (!aVisit(&element)) return false;
    }
    return true;
  }

 private:
  // Whether aValue nests at most aLimit levels (walked without recursion).
  static bool NestedAtMost(const TJSONValue& aValue, size_t aLimit) {
    std::vector<std::pair<const TJSONValue*, size_t>> stack{{&aValue, 1}};
    while (!stack.empty()) {
      const auto [v, depth] = stack.back();
      stack.pop_back();
      if (!v->is_structured()) continue;
      if (depth > aLimit) return false;
      for (const auto& child : *v) stack.emplace_back(&child, depth + 1);
    }
    return true;
  }
};

// Values of an answer read into a tape. Strings and keys are read in place, escapes already
// resolved by the tape.
struct TTapeValue {
  simdjson::dom::element value;
  bool present = false;
};

class TTapeSource {
 public:
  using THandle = TTapeValue;
  static inline const THandle kNone{};
  using TKind = TJSONTape::TKind;

  static bool Present(const THandle& aValue) { return aValue.present; }
  static bool IsObject(const THandle& aValue) { return aValue.present && aValue.value.type() == TKind::OBJECT; }
  static bool IsArray(const THandle& aValue) { return aValue.present && aValue.value.type() == TKind::ARRAY; }
  static bool IsNull(const THandle& aValue) { return aValue.present && aValue.value.type() == TKind::NULL_VALUE; }
  static size_t Count(const THandle& aArray) {
    const simdjson::dom::array array = aArray.value.get_array().value_unsafe();
    return array.size();
  }

  static TJSONScalar Scalar(const THandle& aValue) {
    TJSONScalar s;
    if (!aValue.present) return s;
    const simdjson::dom::element& v = aValue.value;
    switch (v.type()) {
      case TKind::NULL_VALUE:
        s.kind = TScalarKind::kNull;
        break;
      case TKind::BOOL:
        s.kind = TScalarKind::kBoolean;
        s.boolean = v.get_bool().value_unsafe();
        break;
      case TKind::INT64:
        s.kind = TScalarKind::kInteger;
        s.integer = v.get_int64().value_unsafe();
        break;
      case TKind::UINT64:
        s.kind = TScalarKind::kUnsigned;
        s.unsignedInt = v.get_uint64().value_unsafe();
        break;
      case TKind::DOUBLE:
        s.kind = TScalarKind::kFloat;
        s.real = v.get_double().value_unsafe();
        break;
      case TKind::STRING:
        s.kind = TScalarKind::kString;
        s.text = v.get_string().value_unsafe();
        break;
      case TKind::OBJECT:
      case TKind::ARRAY:
        s.kind = TScalarKind::kStructured;
        break;
    }
    return s;
  }

  // The value as compact JSON text (the tape holds no nesting deeper than kMaxDepth).
  static std::string Text(const THandle& aValue) {
    if (!aValue.present) return std::string();
    return simdjson::minify(aValue.value);
  }

  template <class TVisit>
  static void ForEachMember(const THandle& aObject, TVisit&& aVisit) {
    const simdjson::dom::object object = aObject.value.get_object().value_unsafe();
    for (const simdjson::dom::key_value_pair member : object) {
      aVisit(member.key, THandle{member.value, true});
    }
  }
  template <class TVisit>
  static bool ForEachElement(const THandle& aArray, TVisit&& aVisit) {
    const simdjson::dom::array array = aArray.value.get_array().value_unsafe();
    for (const simdjson::dom::element element : array) {
      if (!aVisit(THandle{element, true})) return false;
    }
    return true;
  }
};

// The values of one object under the keys of a key table; a key given twice counts with its last
// value, as in a parsed document. aValues holds one handle per key of the table.
template <class TSource>
class TSlotReader {
 public:
  using THandle = typename TSource::THandle;

  THandle operator[](size_t aSlot) const { return FValues[aSlot]; }
  TJSONScalar Scalar(size_t aSlot) const { return FSource.Scalar(FValues[aSlot]); }
  std::string Str(size_t aSlot) const { return TObjHelper::GetJSONValue(Scalar(aSlot)); }
  int Int(size_t aSlot, int aDefault) const { return TObjHelper::GetJSONValue(Scalar(aSlot), aDefault); }
  double Float(size_t aSlot, double aDefault) const { return TObjHelper::GetJSONValue(Scalar(aSlot), aDefault); }
  TDateTime Date(size_t aSlot) const { return TObjHelper::GetJSONDate(Scalar(aSlot), 0); }
  TDateTime UnixTime(size_t aSlot) const { return TObjHelper::GetJSONUnixTime(Scalar(aSlot)); }

 protected:
  TSlotReader(const TSource& aSource, const TKeyTable& aKeys, THandle aObject, THandle* aValues, size_t aCount)
      : FSource(aSource), FValues(aValues) {
    std::fill(aValues, aValues + aCount, TSource::kNone);
    aSource.ForEachMember(aObject, [&](std::string_view aKey, THandle aValue) {
      const int slot = aKeys.Find(aKey);
      if (slot >= 0) aValues[slot] = aValue;
    });
  }
  TSlotReader(const TSlotReader&) = delete;
  TSlotReader& operator=(const TSlotReader&) = delete;

 private:
  const TSource& FSource;
  const THandle* FValues;
};

template <class THandle, size_t N>
struct TSlotStore {
  std::array<THandle, N> FStore{};
};

// The store comes first so that it exists when the reader fills it.
template <class TSource, size_t N>
class TSlots : private TSlotStore<typename TSource::THandle, N>, public TSlotReader<TSource> {
 public:
  TSlots(const TSource& aSource, const TKeyTable& aKeys, typename TSource::THandle aObject)
      : TSlotReader<TSource>(aSource, aKeys, aObject, this->FStore.data(), N) {}
};

}  // namespace nv::detail

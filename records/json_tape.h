// TJSONTape: a JSON text checked and indexed in one pass, without building a document.
//
// Every value becomes one node that points into the text; the members of an object (key node,
// value node, ...) and the elements of an array follow their container's node, and each node knows
// where the next value after it starts, so converters walk large answers without a tree of
// allocated values. Strings stay in the text until they are read.
//
// The reader takes only what the full JSON parser (nlohmann) reads the same way. Anything else
// makes Read false and is left to that parser: malformed text, a byte-order mark, bytes that are
// not UTF-8, nesting deeper than kMaxDepth, and numbers the parser would turn into another kind
// (integers beyond 64 bits) or refuse (reals out of range).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace nv {

class TJSONTape {
 public:
  enum class TKind : uint8_t { kNull, kFalse, kTrue, kInteger, kUnsigned, kFloat, kString, kObject, kArray };

  struct TNode {
    uint32_t pos = 0;   // strings: first byte after the opening quote; other values: first byte
    uint32_t len = 0;   // bytes of the value's text (strings: without their quotes)
    uint32_t next = 0;  // index of the node after this value and everything inside it
    TKind kind = TKind::kNull;
    bool escaped = false;  // a string with backslash escapes
    union {
      int64_t integer = 0;   // kInteger (negative numbers)
      uint64_t unsignedInt;  // kUnsigned
      double real;           // kFloat
      uint64_t count;        // kObject, kArray: members or elements
    };
  };

  static constexpr uint32_t kNone = UINT32_MAX;
  static constexpr size_t kMaxDepth = 512;

  // Reads aText, which must stay alive and unchanged while the tape is used. False when the text
  // is left to the full parser (see above); the tape is then empty.
  bool Read(std::string_view aText);

  std::string_view Text() const { return FText; }
  bool Empty() const { return FNodes.empty(); }
  const TNode& Node(uint32_t aIndex) const { return FNodes[aIndex]; }
  uint32_t Root() const { return FNodes.empty() ? kNone : 0; }

  // The raw text of a value as it stands in the answer (strings with their quotes).
  std::string_view Raw(uint32_t aIndex) const;
  // A string node's content with escapes resolved; aScratch holds it when the text has escapes.
  std::string_view StringOf(uint32_t aIndex, std::string& aScratch) const;

  // Members of an object: calls aVisit(keyIndex, valueIndex) for each, in text order.
  template <class TVisit>
  void ForEachMember(uint32_t aObject, TVisit&& aVisit) const {
    const uint32_t end = FNodes[aObject].next;
    for (uint32_t i = aObject + 1; i < end; i = FNodes[i + 1].next) aVisit(i, i + 1);
  }
  // Elements of an array: calls aVisit(index) for each; stops when aVisit gives false.
  template <class TVisit>
  bool ForEachElement(uint32_t aArray, TVisit&& aVisit) const {
    const uint32_t end = FNodes[aArray].next;
    for (uint32_t i = aArray + 1; i < end; i = FNodes[i].next) {
      if (!aVisit(i)) return false;
    }
    return true;
  }

 private:
  std::string_view FText;
  std::vector<TNode> FNodes;
};

}  // namespace nv

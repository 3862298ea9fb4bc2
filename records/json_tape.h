// TJSONTape: a service answer read by simdjson into its tape (a simdjson DOM document), so that
// converters walk large answers without building an nlohmann document.
//
// The tape takes only texts that nlohmann reads the same way. simdjson refuses the rest, and Read
// then gives false and leaves the text to nlohmann: malformed text, bytes that are not UTF-8, a
// byte-order mark, nesting deeper than kMaxDepth, integers beyond 64 bits (nlohmann reads them
// as reals) and reals out of range. A key given twice stays twice in the tape; readers take its
// last value, as nlohmann does.
#pragma once

#include <cstddef>
#include <string_view>

#include <simdjson.h>

namespace nv {

class TJSONTape {
 public:
  using TValue = simdjson::dom::element;
  using TKind = simdjson::dom::element_type;

  static constexpr size_t kMaxDepth = simdjson::DEFAULT_MAX_DEPTH;
  // Texts up to this size are read with one parser per thread, whose buffers grow to the largest
  // such text and are kept; a larger text gets a parser of its own, freed after the read.
  static constexpr size_t kSharedParserLimit = size_t{4} << 20;

  TJSONTape() = default;
  // Values point at the tape itself: it stays where it was made.
  TJSONTape(const TJSONTape&) = delete;
  TJSONTape& operator=(const TJSONTape&) = delete;

  // Reads a copy of aText. False when the text is left to nlohmann; the tape is then empty.
  bool Read(std::string_view aText);

  bool Empty() const { return !FRead; }
  // The root value; only when the tape is not empty. Values stay valid as long as the tape.
  TValue Root() const { return FDoc.root(); }
  // The text read (empty when the tape is empty).
  std::string_view Text() const { return FRead ? std::string_view(FText.data(), FText.size()) : std::string_view(); }

  // The text of the member aKey of the root object as it stands in the answer, without the blanks
  // around it; the last one when the key is given twice. Empty when the root is no object or has
  // no such member.
  std::string_view RawMember(std::string_view aKey) const;

 private:
  simdjson::padded_string FText;
  simdjson::dom::document FDoc;
  bool FRead = false;
};

}  // namespace nv

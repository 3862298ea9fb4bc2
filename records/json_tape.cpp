/*
 * Reads a service answer into a simdjson DOM tape, keeping its own padded copy of the text so that
 * values and RawMember can refer to it later. Read must succeed before Root or RawMember give
 * anything. RawMember walks the kept text again with the on-demand parser, because the tape holds
 * no places in the text.
 */
#include "records/json_tape.h"

namespace nv {

namespace {

// The raw text of a value can carry the blanks after it, so "[1,2] \n" comes back as "[1,2]".
std::string_view TrimBlanksRight(std::string_view aText) {
  while (!aText.empty()) {
    const char c = aText.back();
    if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
    aText.remove_suffix(1);
  }
  return aText;
}

}  // namespace

bool TJSONTape::Read(std::string_view aText) {
  // Cleared first, so a failed read leaves Empty() true even after an earlier success.
  FRead = false;
  FText = simdjson::padded_string(aText.data(), aText.size());
  simdjson::error_code error;
  if (aText.size() <= kSharedParserLimit) {
    // One parser per thread, sized to the limit; a 5 MiB text takes the other branch instead.
    thread_local simdjson::dom::parser parser(kSharedParserLimit);
    error = parser.parse_into_document(FDoc, FText).error();
  } else {
    simdjson::dom::parser parser(aText.size());
    error = parser.parse_into_document(FDoc, FText).error();
  }
  if (error) {
    // Both are dropped, so a failed read leaves no half-filled document behind.
    FText = simdjson::padded_string();
    FDoc = simdjson::dom::document();
    return false;
  }
  FRead = true;
  return true;
}

std::string_view TJSONTape::RawMember(std::string_view aKey) const {
  if (!FRead || !FDoc.root().is_object()) return std::string_view();
  // The tape keeps no places in the text; simdjson's on-demand reader finds them. The text was
  // checked when it was read, so no step below fails on a well-formed answer.
  simdjson::ondemand::parser parser(FText.size());
  simdjson::ondemand::document doc;
  simdjson::ondemand::object root;
  if (parser.iterate(FText).get(doc) || doc.get_object().get(root)) return std::string_view();
  std::string_view found;
  // The loop does not stop at a match, so a key given twice yields its last value.
  for (auto member : root) {
    if (member.error()) return std::string_view();
    simdjson::ondemand::field field = std::move(member).value_unsafe();
    std::string_view key;
    if (field.unescaped_key().get(key)) return std::string_view();
    if (key != aKey) continue;  // the reader skips the value
    simdjson::ondemand::value value = field.value();
    simdjson::ondemand::json_type type;
    if (value.type().get(type)) return std::string_view();
    simdjson::simdjson_result<std::string_view> raw;
    if (type == simdjson::ondemand::json_type::array) {
      simdjson::ondemand::array array;
      if (value.get_array().get(array)) return std::string_view();
      raw = array.raw_json();
    } else if (type == simdjson::ondemand::json_type::object) {
      simdjson::ondemand::object object;
      if (value.get_object().get(object)) return std::string_view();
      raw = object.raw_json();
    } else {
      raw = value.raw_json_token();
    }
    if (raw.error()) return std::string_view();
    found = TrimBlanksRight(raw.value_unsafe());
  }
  return found;
}

}  // namespace nv

#pragma once

#include <string>
#include <string_view>

// The text of a "data:" URL: a MIME type, then "," and the payload as it stands, or
// ";base64," and the payload in base64. Percent escapes are not decoded.
class ZpDataURL {
public:
  enum class Result { kOk, kMissingComma };

  // url includes the "data:" scheme. Without "," or ";" the whole text is the payload and
  // the type is empty.
  static Result parse(std::string_view url, std::string& mimeType, std::string& payload);
  // The standard alphabet; every other character ("=" included) is skipped; bits that do
  // not make a whole byte at the end are dropped.
  static std::string decodeBase64(std::string_view text);
};

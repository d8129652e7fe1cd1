#pragma once

#include <string>
#include <string_view>

// The text of a "data:" URL: a MIME type, then "," and the payload, or ";base64," and the
// payload in base64. A payload written as a URL ("%23VRML%20V2.0%20utf8%0A...") has its
// percent escapes decoded; one written as raw text or bytes (it holds a blank, a control
// byte or a byte beyond ASCII, as "#VRML V2.0 utf8" does) is taken as it stands.
class ZpDataURL {
public:
  enum class Result { kOk, kMissingComma };

  // url includes the "data:" scheme. Without "," or ";" the whole text is the payload and
  // the type is empty.
  static Result parse(std::string_view url, std::string& mimeType, std::string& payload);
  // The standard alphabet; every other character ("=" included) is skipped; bits that do
  // not make a whole byte at the end are dropped.
  static std::string decodeBase64(std::string_view text);
  // Each "%" and two hexadecimal digits becomes its byte; any other "%" stays.
  static std::string decodePercent(std::string_view text);
};

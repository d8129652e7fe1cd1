/*
 * Splits a "data:" URL into a MIME type and payload bytes, and holds the two decoders this needs.
 * parse looks for the first "," or ";" and from there picks base64, percent decoding or the text
 * as it stands. No state is kept between calls.
 */
#include "ZpDataURL.h"

#include <cstdint>

namespace {

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Text no URL holds as it stands: the payload was written raw.
bool isRaw(std::string_view text) {
  for (char c : text) {
    auto const byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte >= 0x7f) return true;
  }
  return false;
}

// The payload after ",": a URL's escapes decoded, raw text as it stands.
std::string payloadOf(std::string_view text) {
  // One raw byte turns decoding off for the whole payload: "a b%20c" keeps its "%20", while
  // "a%20b" becomes "a b".
  return isRaw(text) ? std::string(text) : ZpDataURL::decodePercent(text);
}

}  // namespace

ZpDataURL::Result ZpDataURL::parse(std::string_view url, std::string& mimeType, std::string& payload) {
  constexpr std::string_view scheme = "data:";
  std::string_view text = url.substr(0, scheme.size()) == scheme ? url.substr(scheme.size()) : url;
  size_t separator = text.find_first_of(",;");
  if (separator == std::string_view::npos) {
    mimeType.clear();
    payload.assign(text);
    return Result::kOk;
  }
  mimeType.assign(text.substr(0, separator));
  if (text[separator] == ',') {
    payload = payloadOf(text.substr(separator + 1));
    return Result::kOk;
  }
  constexpr std::string_view base64 = ";base64,";
  if (text.substr(separator, base64.size()) == base64) {
    payload = decodeBase64(text.substr(separator + base64.size()));
    return Result::kOk;
  }
  if (separator + 1 < text.size() && text[separator + 1] == ',') {
    payload = payloadOf(text.substr(separator + 2));
    return Result::kOk;
  }
  // mimeType is already set here, while payload keeps what the caller had in it.
  return Result::kMissingComma;
}

std::string ZpDataURL::decodePercent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text, so a "%" or "%4" at the end is copied unchanged. "%23"
    // gives 2 * 16 + 3 = 35, "#".
    int const high = text[i] == '%' && i + 2 < text.size() ? hexValue(text[i + 1]) : -1;
    int const low = high >= 0 ? hexValue(text[i + 2]) : -1;
    if (low < 0) {
      out.push_back(text[i]);
      continue;
    }
    out.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  return out;
}

std::string ZpDataURL::decodeBase64(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int value = base64Value(c);
    if (value < 0) continue;
    // For "TWE=", T (19) and W (22) give 1238 in 12 bits; shifted right by 4 that is 77, "M". E
    // (4) then yields 97, "a", and the 2 bits left over are dropped.
    bits = (bits << 6) | uint32_t(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(char((bits >> count) & 0xffu));
    }
  }
  return out;
}

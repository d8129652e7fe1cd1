#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// A small scanner for VRML97 text, enough to check the built-in prototype text and
// the test worlds without the engine's parser.
namespace resourcestest {

struct Token {
  std::string text;     // strings without their quotes, escapes resolved
  bool quoted = false;  // a string literal
  int line = 1;
};

// Comments (the header line included) and separators are dropped; "[", "]", "{"
// and "}" are tokens of their own; anything else runs up to the next separator,
// bracket, quote or "#". An unterminated string ends at the end of the text.
std::vector<Token> tokenize(std::string_view text);

struct InterfaceItem {
  std::string fieldClass;
  std::string fieldType;
  std::string name;
  int firstLine = 0;
  int lastLine = 0;
};

struct ExternProto {
  std::string name;
  std::vector<InterfaceItem> items;
  std::vector<std::string> urls;
};

// Reads a text made only of EXTERNPROTO declarations. Stops at the first token that
// does not fit and says why in error (empty when the whole text was read).
std::vector<ExternProto> readExternProtos(std::vector<Token> const& tokens, std::string& error);

// The type names used as nodes ("Name {"), in order of appearance.
std::vector<std::string> nodeTypeNames(std::vector<Token> const& tokens);

std::string readFile(std::filesystem::path const& path);

}  // namespace resourcestest

/*
 * Splits VRML text into tokens that remember their line, then draws facts from the token list.
 * tokenize does all the character-level work, so the readers after it see only words, brackets and
 * string literals, and use the quoted flag to tell a string from a keyword spelled the same.
 * readExternProtos holds the tokens to a strict grammar, while nodeTypeNames only compares
 * neighbouring pairs and skips what does not match.
 */
#include "VrmlScan.h"

#include <fstream>
#include <sstream>

namespace resourcestest {

namespace {

bool isSeparator(char c)
{
  // The cast matters where char is signed: UTF-8 bytes from 0x80 up would be negative there and
  // pass for control characters.
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ',' ||
         (static_cast<unsigned char>(c) < 0x20) || c == 0x7f;
}

bool isBracket(char c) { return c == '[' || c == ']' || c == '{' || c == '}'; }

bool isInterfaceClass(std::string const& word)
{
  return word == "field" || word == "exposedField" || word == "eventIn" || word == "eventOut";
}

}  // namespace

std::vector<Token> tokenize(std::string_view text)
{
  std::vector<Token> tokens;
  int line = 1;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // Newline is also a separator, so it has to be tested first or the line count would stand
    // still.
    if (c == '\n') {
      ++line;
      ++i;
    } else if (isSeparator(c)) {
      ++i;
    } else if (c == '#') {
      while (i < text.size() && text[i] != '\n') ++i;
    } else if (isBracket(c)) {
      tokens.push_back({std::string(1, c), false, line});
      ++i;
    } else if (c == '"') {
      Token token{"", true, line};
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        // Only an escaped quote or backslash loses its backslash; any other pair, such as \n,
        // stays as two characters.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '"' || text[i + 1] == '\\'))
          ++i;
        if (text[i] == '\n') ++line;
        token.text += text[i];
      }
      ++i;  // the closing quote
      tokens.push_back(std::move(token));
    } else {
      // The branches above took every stop character, so the word has at least one character;
      // nodeTypeNames relies on this when it reads text[0].
      size_t start = i;
      while (i < text.size() && !isSeparator(text[i]) && !isBracket(text[i]) && text[i] != '"' &&
             text[i] != '#')
        ++i;
      tokens.push_back({std::string(text.substr(start, i - start)), false, line});
    }
  }
  return tokens;
}

std::vector<ExternProto> readExternProtos(std::vector<Token> const& tokens, std::string& error)
{
  std::vector<ExternProto> protos;
  error.clear();
  size_t i = 0;
  auto word = [&](size_t at) -> Token const* {
    return at < tokens.size() && !tokens[at].quoted ? &tokens[at] : nullptr;
  };
  // Returns the declarations completed so far, without the one in progress. The line is that of
  // token i, or -1 when the tokens ran out.
  auto fail = [&](std::string const& what) {
    error = what + " at line " + std::to_string(i < tokens.size() ? tokens[i].line : -1);
    return protos;
  };
  while (i < tokens.size()) {
    if (!word(i) || word(i)->text != "EXTERNPROTO") return fail("EXTERNPROTO expected");
    ++i;
    if (!word(i)) return fail("type name expected");
    ExternProto proto{word(i)->text, {}, {}};
    ++i;
    if (!word(i) || word(i)->text != "[") return fail("[ expected after " + proto.name);
    ++i;
    while (word(i) && isInterfaceClass(word(i)->text)) {
      if (!word(i + 1) || !word(i + 2)) return fail("field type and name expected in " + proto.name);
      proto.items.push_back({tokens[i].text, tokens[i + 1].text, tokens[i + 2].text, tokens[i].line,
                             tokens[i + 2].line});
      i += 3;
    }
    if (!word(i) || word(i)->text != "]") return fail("] expected in " + proto.name);
    ++i;
    if (word(i) && word(i)->text == "[") {
      for (++i; i < tokens.size() && tokens[i].quoted; ++i) proto.urls.push_back(tokens[i].text);
      if (!word(i) || word(i)->text != "]") return fail("] expected after the urls of " + proto.name);
      ++i;
    } else if (i < tokens.size() && tokens[i].quoted) {
      proto.urls.push_back(tokens[i].text);
      ++i;
    } else {
      return fail("url expected for " + proto.name);
    }
    protos.push_back(std::move(proto));
  }
  return protos;
}

std::vector<std::string> nodeTypeNames(std::vector<Token> const& tokens)
{
  std::vector<std::string> names;
  // "DEF X Group {" yields Group, while "PROTO P [ ] {" yields nothing because a bracket precedes
  // the brace.
  for (size_t i = 0; i + 1 < tokens.size(); ++i) {
    Token const& name = tokens[i];
    Token const& next = tokens[i + 1];
    if (!name.quoted && !next.quoted && next.text == "{" && !isBracket(name.text[0]))
      names.push_back(name.text);
  }
  return names;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readFile(std::filesystem::path const& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace resourcestest

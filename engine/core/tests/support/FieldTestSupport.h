#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "ZpLog.h"
#include "ZpNode.h"

class ZpField;

namespace fieldtest {

// What a writer produced, captured through a memory stream.
std::string writeToString(std::function<void(FILE*)> const& writer);
std::string valueText(ZpField const& field, int indent = 0, int step = 4);

// Splits VRML value text into the tokens the parser would hand a field: blanks,
// commas and brackets separate; quoted strings lose their quotes and escapes.
std::vector<std::string> tokenize(std::string const& text);
// Feeds tokens to setLocalValue, counting from 0.
void feed(ZpField& field, std::vector<std::string> const& tokens);

// Collects log lines while it lives.
class LogCapture {
public:
  LogCapture();
  ~LogCapture();
  std::vector<std::string> const& lines() const { return lines_; }
  bool contains(std::string const& piece) const;

private:
  static void receive(void* self, ZpLevel level, char const* text);
  ZpLog log_;
  std::vector<std::string> lines_;
};

// A node with just what the fields need: a name to write and a count of live
// instances, so tests can see when the last reference went.
class TestNode : public ZpNode {
public:
  explicit TestNode(std::string name = "Test");
  ~TestNode() override;

  uint32_t isPending() const override { return 0; }
  int getNumFields() const override { return 0; }
  ZpField* getField(unsigned short) override { return nullptr; }
  void deleteAuditorRef(ZpNode*) override {}
  void write(FILE* file, int indent, int step) const override;

  static int liveCount;

private:
  std::string name_;
};

}  // namespace fieldtest

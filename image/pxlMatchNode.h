#pragma once

// One node of a format's match expression: a test over the first bytes of a file.
// Operands and text are owned.
class pxlMatchNode {
 public:
  enum Kind : int {
    kEqual = 0,
    kNotEqual = 1,
    kLessEqual = 2,
    kGreaterEqual = 3,
    kLess = 4,
    kGreater = 5,
    kAnd = 6,
    kOr = 7,
    kStringEqual = 8,
    kNumber = 9,
    kString = 10,
    kHeaderString = 11,  // string (offset, length)
    kUChar = 12,
    kChar = 13,
    kUShort = 14,
    kShort = 15,
    kUInt = 16,  // uint and ulong
    kInt = 17,   // int and long
  };

  // A number constant.
  static pxlMatchNode* number(int value);
  // A string constant (text copied).
  static pxlMatchNode* string(const char* text);
  // A header read: kUChar .. kInt at offset, or kHeaderString of length bytes.
  static pxlMatchNode* header(Kind kind, int offset, int length = 0);
  // A comparison or logical node; takes both operands.
  static pxlMatchNode* binary(Kind kind, pxlMatchNode* left, pxlMatchNode* right);

  virtual ~pxlMatchNode();
  pxlMatchNode(const pxlMatchNode&) = delete;
  pxlMatchNode& operator=(const pxlMatchNode&) = delete;

  Kind getKind() const { return Kind(kind_); }
  int getValue() const { return value_; }
  int getLength() const { return length_; }
  const char* getText() const { return text_; }
  // Header bytes the node needs. Reads at negative offsets or past the int range
  // can never be satisfied and need the largest int.
  int getNeeded() const { return needed_; }
  const pxlMatchNode* getLeft() const { return left_; }
  const pxlMatchNode* getRight() const { return right_; }

  // Value of a number or logical node on the header; 0 when the header is shorter
  // than needed (nothing outside it is ever read).
  int evaluate(const unsigned char* header, long available) const;

 private:
  pxlMatchNode(int kind, int value, int length, char* text, int needed, pxlMatchNode* left, pxlMatchNode* right);

  // The string a string node stands for.
  void stringValue(const unsigned char* header, const char*& text, int& length) const;
  int evaluateChecked(const unsigned char* header) const;

  int kind_;
  int value_;   // constant, or header offset
  int length_;  // string length
  char* text_;
  int needed_;
  pxlMatchNode* left_;
  pxlMatchNode* right_;
};

#pragma once
// A file path with its text.
#include <string>

class ZptPath {
public:
    static ZptPath* create(const char* text);  // null text gives an empty path

    ZptPath() = default;
    explicit ZptPath(const char* text) : text_(text ? text : "") {}
    explicit ZptPath(std::string text) : text_(std::move(text)) {}

    const char* getText() const { return text_.c_str(); }
    const std::string& str() const { return text_; }
    bool isEmpty() const { return text_.empty(); }
    bool isAbsolute() const { return !text_.empty() && text_[0] == '/'; }

    // Last component ("" for a path ending in '/').
    std::string getFileName() const;
    // Everything before the last '/' ("" when there is none; "/" for a file in the root).
    std::string getDirectory() const;
    // A file: URL for the path (relative paths are made absolute against the working folder;
    // characters outside the unreserved set are percent-encoded).
    std::string getUrl() const;

    bool operator==(const ZptPath& other) const { return text_ == other.text_; }

private:
    std::string text_;
};

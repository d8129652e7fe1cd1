#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// A text value read as a C string. Indices are signed: -1 means "not found" or
// "to the end", as the callers expect.
class VbString {
public:
    VbString() = default;
    VbString(const char* text);                 // null gives the empty string
    VbString(const char* text, int32_t length); // at most length bytes
    VbString(std::string_view text) : mText(text) {}
    VbString(const std::string& text) : mText(text) {}
    // Takes the text without a copy.
    VbString(std::string&& text) noexcept : mText(std::move(text)) {}
    VbString(const VbString&) = default;
    VbString(VbString&&) noexcept = default;
    ~VbString() = default;

    VbString& operator=(const VbString&) = default;
    VbString& operator=(VbString&&) noexcept = default;
    VbString& operator=(const char* text);      // null gives the empty string
    // Reuses the storage held.
    void assign(std::string_view text) { mText.assign(text); }

    VbString& operator+=(const char* text);     // null appends nothing
    VbString& operator+=(const VbString& text);
    VbString& operator+=(char c);

    // Case-sensitive; a null pointer compares equal to the empty string.
    bool operator==(const char* text) const;
    bool operator==(const VbString& other) const { return mText == other.mText; }
    bool operator<(const VbString& other) const { return mText < other.mText; }
    bool caseInsensitiveIsEqual(const char* text) const; // ASCII letters only

    const char* getString() const { return mText.c_str(); }
    operator const char*() const { return mText.c_str(); }
    const std::string& str() const { return mText; }
    int32_t getLength() const { return static_cast<int32_t>(mText.size()); }
    bool isEmpty() const { return mText.empty(); }
    // Out-of-range reads give '\0' rather than reading past the text.
    char operator[](int32_t i) const;

    // Index of the first (or last) c at or after start, or -1.
    int32_t find(char c, int32_t start = 0) const;
    int32_t rfind(char c) const;

    // Characters first to last inclusive; last -1 (or past the end) means to the end.
    // A first index past the end, or last before first, gives "".
    VbString getSubString(int32_t first, int32_t last = -1) const;
    // Removes the characters first to last inclusive, with the same bounds.
    void deleteSubString(int32_t first, int32_t last = -1);

    // Makes this string n blanks (nothing for n <= 0).
    void makeSpaceString(int32_t n);

private:
    std::string mText;
};

VbString operator+(const VbString& a, const char* b);
VbString operator+(const VbString& a, const VbString& b);

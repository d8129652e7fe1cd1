#pragma once

#include <cstdint>
#include <mutex>

#include "VbRefList.h"
#include "VbString.h"

class ZpParsedURL;

// The base URLs of one scene (the world's file, inlined files, EXTERNPROTO files) and
// the one relative URLs are expanded against by default. Entry 0 is added first and
// stays; the fetch layer expands URLs on the user-interface thread while the
// transaction thread adds entries, so every operation takes the list's lock.
class ZpBaseURLList {
public:
  ZpBaseURLList() = default;
  ZpBaseURLList(ZpBaseURLList const&) = delete;
  ZpBaseURLList& operator=(ZpBaseURLList const&) = delete;

  // Normalises and splits url, then makes its entry current (appending it when no entry
  // has the same whole URL); answers its index.
  int32_t add(VbString const& url);
  // i below the number of entries: current = i (-1 for a negative i), answers 1.
  // Otherwise warns 0x800005db, leaves no current entry and answers 0.
  uint32_t setCurrent(int32_t i);
  int32_t getCurrent() const;
  int32_t getCount() const;
  // The whole URL of entry i; empty for an index out of range.
  VbString getURL(int32_t i) const;
  // The world's URL: entry 1 when there are at least two entries, else entry 0. Valid
  // until the entry is dropped; callers copy it at once.
  VbString const& getWorldURL() const;
  // Resolves url against entry i (the current entry when i is negative) into out.
  // Answers 1 when out differs from url, 0 when it does not; 0 with out untouched when
  // there is no such entry.
  uint32_t expand(VbString const& url, VbString& out, int32_t i) const;
  // Drops every entry but the first (a world being replaced).
  void keepFirst();

private:
  ZpParsedURL* entry(int32_t i) const;

  mutable std::mutex mutex_;
  VbRefList entries_;
  int32_t current_ = -1;
};

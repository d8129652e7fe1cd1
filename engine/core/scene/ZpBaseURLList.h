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
  // has the same whole URL); answers its index. askedBy: the entry of the content that
  // asked for url (-1: none, the world itself); what came from the network passes that on.
  int32_t add(VbString const& url, int32_t askedBy = -1);
  // i below the number of entries: current = i (-1 for a negative i), answers 1.
  // Otherwise warns 0x800005db, leaves no current entry and answers 0.
  uint32_t setCurrent(int32_t i);
  int32_t getCurrent() const;
  int32_t getCount() const;
  // The whole URL of entry i; empty for an index out of range.
  VbString getURL(int32_t i) const;
  // Whether entry i (the current entry when i is negative) came from the network; false
  // for none.
  bool isFromNetwork(int32_t i) const;
  // The world's URL: entry 1 when there are at least two entries, else entry 0. Valid
  // until the entry is dropped; callers copy it at once.
  VbString const& getWorldURL() const;
  // Resolves url against entry i (the current entry when i is negative) into out.
  // Answers 1 when out differs from url, 0 when it does not; 0 with out untouched when
  // there is no such entry.
  uint32_t expand(VbString const& url, VbString& out, int32_t i) const;
  // Drops every entry but the first (a world being replaced).
  void keepFirst();

  // While one lives, its thread sees entry index as the current one, and makes current
  // for itself alone, whatever other threads make current meanwhile: the nodes a script
  // builds from text resolve against the script, and take its origin.
  class ThreadCurrent {
  public:
    ThreadCurrent(ZpBaseURLList const& list, int32_t index);
    ~ThreadCurrent();
    ThreadCurrent(ThreadCurrent const&) = delete;
    ThreadCurrent& operator=(ThreadCurrent const&) = delete;

  private:
    friend class ZpBaseURLList;
    ZpBaseURLList const* list_;
    int32_t index_;
    ThreadCurrent* outer_;
  };

private:
  ZpParsedURL* entry(int32_t i) const;
  // The calling thread's own current entry for this list, or null.
  ThreadCurrent* threadCurrent() const;
  // The current index as the calling thread sees it; under the lock.
  int32_t currentLocked() const;
  void makeCurrentLocked(int32_t i);

  mutable std::mutex mutex_;
  VbRefList entries_;
  int32_t current_ = -1;
};

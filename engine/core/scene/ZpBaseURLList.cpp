/*
 * Keeps a scene's base URLs in normalised form and resolves relative URLs against one of them.
 * Adding a URL reuses the entry with equal text or appends one, and either way makes it current.
 * What counts as current depends on the thread: a live ThreadCurrent for this list overrides the
 * shared index for both reading and writing. The entries and the shared index are touched under
 * the mutex, while logging and URL resolution run after it is released.
 */
#include "ZpBaseURLList.h"

#include "ZpLog.h"
#include "ZpParsedURL.h"
#include "ZpURLText.h"

namespace {
// Head of this thread's chain of live overrides, innermost first, linked through outer_. Overrides
// for different lists share the one chain.
thread_local ZpBaseURLList::ThreadCurrent* g_threadCurrent = nullptr;
}

ZpBaseURLList::ThreadCurrent::ThreadCurrent(ZpBaseURLList const& list, int32_t index)
    : list_(&list), index_(index), outer_(g_threadCurrent) {
  g_threadCurrent = this;
}

// Restores the head saved at construction, so overrides on a thread must end in the reverse order
// of their creation.
ZpBaseURLList::ThreadCurrent::~ThreadCurrent() { g_threadCurrent = outer_; }

ZpParsedURL* ZpBaseURLList::entry(int32_t i) const { return static_cast<ZpParsedURL*>(entries_[i]); }

ZpBaseURLList::ThreadCurrent* ZpBaseURLList::threadCurrent() const {
  // Overrides for other lists are skipped, so the innermost one for this list wins even when
  // another list's is nested inside it.
  for (ThreadCurrent* own = g_threadCurrent; own != nullptr; own = own->outer_)
    if (own->list_ == this) return own;
  return nullptr;
}

int32_t ZpBaseURLList::currentLocked() const {
  ThreadCurrent const* const own = threadCurrent();
  return own != nullptr ? own->index_ : current_;
}

void ZpBaseURLList::makeCurrentLocked(int32_t i) {
  if (ThreadCurrent* const own = threadCurrent())
    own->index_ = i;
  else
    current_ = i;
}

int32_t ZpBaseURLList::add(VbString const& url, int32_t askedBy) {
  VbString normal(url);
  normalizeURL(normal);
  std::lock_guard<std::mutex> guard(mutex_);
  ZpParsedURL const* const asker = askedBy >= 0 ? entry(askedBy) : nullptr;
  bool const askerFromNetwork = asker != nullptr && asker->isFromNetwork();
  for (int32_t i = 0; i < entries_.getLength(); ++i) {
    if (entry(i)->getURL() == normal) {
      // The network mark is only ever added: asking again from a local entry does not clear it.
      if (askerFromNetwork) entry(i)->setFromNetwork();
      makeCurrentLocked(i);
      return i;
    }
  }
  auto* added = new ZpParsedURL(normal);
  if (askerFromNetwork) added->setFromNetwork();
  entries_.add(added);
  makeCurrentLocked(entries_.getLength() - 1);
  return entries_.getLength() - 1;
}

uint32_t ZpBaseURLList::setCurrent(int32_t i) {
  // Declared outside the locked block so that the warning can report the count after the mutex is
  // released.
  int32_t count;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    count = entries_.getLength();
    if (i < count) {
      makeCurrentLocked(i < 0 ? -1 : i);
      return 1;
    }
    makeCurrentLocked(-1);
  }
  ZpLog::postWarn(0x800005dbu, "ZpSceneManager::setBaseURLIndex: invalid index (%d), valid range is [0,%d]",
                  static_cast<int>(i), static_cast<int>(count - 1));
  return 0;
}

int32_t ZpBaseURLList::getCurrent() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return currentLocked();
}

int32_t ZpBaseURLList::getCount() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return entries_.getLength();
}

VbString ZpBaseURLList::getURL(int32_t i) const {
  std::lock_guard<std::mutex> guard(mutex_);
  ZpParsedURL const* const found = entry(i);
  return found != nullptr ? found->getURL() : VbString();
}

bool ZpBaseURLList::isFromNetwork(int32_t i) const {
  std::lock_guard<std::mutex> guard(mutex_);
  ZpParsedURL const* const found = entry(i < 0 ? currentLocked() : i);
  return found != nullptr && found->isFromNetwork();
}

VbString const& ZpBaseURLList::getWorldURL() const {
  static VbString const none;
  std::lock_guard<std::mutex> guard(mutex_);
  ZpParsedURL const* const found = entry(entries_.getLength() >= 2 ? 1 : 0);
  return found != nullptr ? found->getURL() : none;
}

uint32_t ZpBaseURLList::expand(VbString const& url, VbString& out, int32_t i) const {
  VbString baseURL;
  {
    // The base text is copied out under the lock, because the entry may be dropped while the
    // resolution below runs without it.
    std::lock_guard<std::mutex> guard(mutex_);
    if (i < 0) i = currentLocked();
    // An index kept from before a reset may name an entry that is gone: treated as no base.
    ZpParsedURL const* const base = i >= 0 ? entry(i) : nullptr;
    if (base == nullptr) return 0;
    baseURL = base->getURL();
  }

  VbString copy(url);
  bool changed = normalizeURL(copy);
  // "file:name" in a local file is the file name beside it, as RFC 3986 (section 5.2.2)
  // allows for a reference of its base's own scheme: it names no path of its own.
  if (isRelativeFileURL(copy.str()) && baseURL.str().rfind("file:", 0) == 0) {
    // Drops the five characters of "file:", so "file:a.wrl" becomes "a.wrl" and is resolved below
    // like any relative name.
    copy = VbString(copy.str().substr(5));
    changed = true;
  }
  if (hasURLScheme(copy)) {
    out = copy;
  } else {
    changed = true;
    out = VbString(resolveURL(baseURL.str(), copy.str()));
  }
  // The resolved text is normalised too, so it has the same form as the entries that add compares
  // against.
  if (normalizeURL(out)) changed = true;
  return changed ? 1 : 0;
}

void ZpBaseURLList::keepFirst() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (entries_.getLength() > 1) entries_.truncate(1);
}

#include "ZpBaseURLList.h"

#include "ZpLog.h"
#include "ZpParsedURL.h"
#include "ZpURLText.h"

ZpParsedURL* ZpBaseURLList::entry(int32_t i) const { return static_cast<ZpParsedURL*>(entries_[i]); }

int32_t ZpBaseURLList::add(VbString const& url) {
  VbString normal(url);
  normalizeURL(normal);
  std::lock_guard<std::mutex> guard(mutex_);
  for (int32_t i = 0; i < entries_.getLength(); ++i) {
    if (entry(i)->getURL() == normal) {
      current_ = i;
      return i;
    }
  }
  entries_.add(new ZpParsedURL(normal));
  current_ = entries_.getLength() - 1;
  return current_;
}

uint32_t ZpBaseURLList::setCurrent(int32_t i) {
  int32_t count;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    count = entries_.getLength();
    if (i < count) {
      current_ = i < 0 ? -1 : i;
      return 1;
    }
    current_ = -1;
  }
  ZpLog::postWarn(0x800005dbu, "ZpSceneManager::setBaseURLIndex: invalid index (%d), valid range is [0,%d]",
                  static_cast<int>(i), static_cast<int>(count - 1));
  return 0;
}

int32_t ZpBaseURLList::getCurrent() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return current_;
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

VbString const& ZpBaseURLList::getWorldURL() const {
  static VbString const none;
  std::lock_guard<std::mutex> guard(mutex_);
  ZpParsedURL const* const found = entry(entries_.getLength() >= 2 ? 1 : 0);
  return found != nullptr ? found->getURL() : none;
}

uint32_t ZpBaseURLList::expand(VbString const& url, VbString& out, int32_t i) const {
  VbString baseURL;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (i < 0) i = current_;
    // An index kept from before a reset may name an entry that is gone: treated as no base.
    ZpParsedURL const* const base = i >= 0 ? entry(i) : nullptr;
    if (base == nullptr) return 0;
    baseURL = base->getURL();
  }

  VbString copy(url);
  bool changed = normalizeURL(copy);
  if (hasURLScheme(copy)) {
    out = copy;
  } else {
    changed = true;
    out = VbString(resolveURL(baseURL.str(), copy.str()));
  }
  if (normalizeURL(out)) changed = true;
  return changed ? 1 : 0;
}

void ZpBaseURLList::keepFirst() {
  std::lock_guard<std::mutex> guard(mutex_);
  if (entries_.getLength() > 1) entries_.truncate(1);
}

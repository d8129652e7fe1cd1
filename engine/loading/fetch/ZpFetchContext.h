#pragma once

#include <cstdint>

class VbString;
class ZpFetchList;
class ZpHeadContainer;
class ZpSceneManager;

// What a multi-URL fetch needs of its scene manager: URL expansion against the scene's base
// URLs, the host container, and the fetch list. Fetch streams keep a ZpSceneManager*; the
// scene manager implements this interface (its expandURL and getContainer have these
// signatures) and installs a resolver from its own pointer, so the fetch layer does not
// depend on the scene manager's class.
class ZpFetchContext {
public:
  using Resolver = ZpFetchContext* (*)(ZpSceneManager* sceneManager);

  // Installed once by the scene manager's code (tests install their own).
  static void setResolver(Resolver resolver);
  // Null without a resolver or when it answers null.
  static ZpFetchContext* of(ZpSceneManager* sceneManager);

  // Expands url against base URL baseIndex (-1: the current one) into out; 1 when out
  // differs from url, 0 when it does not (out may be left untouched).
  virtual uint32_t expandURL(VbString const& url, VbString& out, int32_t baseIndex) const = 0;
  virtual ZpHeadContainer* getContainer() const = 0;
  // Whether url (already expanded) may be fetched for the content read from base URL
  // baseIndex (-1: the current one). What came from the network never reads local files:
  // such a request is refused, with one warning naming the URL and the content. Allowed
  // unless overridden.
  virtual bool mayFetch(VbString const& url, int32_t baseIndex) const;
  // The application's fetch list unless overridden.
  virtual ZpFetchList* getFetchList() const;

protected:
  ~ZpFetchContext() = default;
};

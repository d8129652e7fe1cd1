#pragma once

#include "VbString.h"
#include "ZpRefCount.h"

// One base URL split into the parts relative URLs are resolved against. Shared by
// reference count: the scene manager's base-URL list holds one reference per entry.
class ZpParsedURL : public ZpRefCount {
public:
  explicit ZpParsedURL(VbString const& text);
  ~ZpParsedURL() override = default;

  // The URL exactly as given.
  VbString const& getURL() const { return url_; }
  // Up to and including the last '/' before any query; empty when there is none.
  VbString const& getDirectory() const { return directory_; }
  // "http://host" for http URLs, "file:" for file URLs, else empty.
  VbString const& getHostPart() const { return hostPart_; }
  // Everything after the directory, fragment and query included.
  VbString const& getFileName() const { return fileName_; }
  VbString const& getFragment() const { return fragment_; }
  VbString const& getQuery() const { return query_; }
  // Whether what was read from this URL came over the network: an http or https URL, or
  // one that content from the network asked for (a data: world an http world inlined).
  bool isFromNetwork() const { return fromNetwork_; }
  void setFromNetwork() { fromNetwork_ = true; }

private:
  VbString url_;
  VbString directory_;
  VbString hostPart_;
  VbString fileName_;
  VbString fragment_;
  VbString query_;
  bool fromNetwork_ = false;
};

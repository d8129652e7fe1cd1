#pragma once

// The process's download list, made at start-up and deleted at shutdown. The fetch
// machinery (requests, host streams, temp files) comes with the download work, which
// replaces this stand-in; until then the list holds nothing to abort or clean up.
class ZpFetchList {
public:
  ZpFetchList() = default;
  ZpFetchList(const ZpFetchList&) = delete;
  ZpFetchList& operator=(const ZpFetchList&) = delete;
  virtual ~ZpFetchList() = default;
};

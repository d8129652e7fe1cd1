#pragma once

#include <atomic>
#include <cstdint>
#include <string>

class ZpFetchRequest;

// What a download meant as an image is checked for as it arrives: a type the fetch layer
// gave for an unknown extension is taken as an image's, and data in no image format the
// player reads is refused at its first bytes with one warning naming the URL (and, through
// owner, the node that wanted it), so that the next URL of the list is tried.
class ZpImageDownloadCheck {
public:
  // A download begins: its format is not known yet.
  void begin(ZpFetchRequest* request);
  // 1 to go on, 0 to refuse; what ends the warning: its field (" for frontUrl") and owner.
  uint32_t update(void const* data, long length, ZpFetchRequest* request, std::string const& owner,
                  char const* field = "");

private:
  // -1 undecided for the current download, 1 a known image format, 0 unknown.
  std::atomic<int32_t> state_{-1};
};

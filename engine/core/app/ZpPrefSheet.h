#pragma once

#include <cstdint>
#include <memory>

class ZpPrefSheetClient;
class ZpWin32PrefPanel;

// The modal preferences sheet over a preference set. The set owns one and runs it from
// show and close; the sheet itself lives with the views.
class ZpPrefSheet {
public:
  virtual ~ZpPrefSheet() = default;
  // Non-zero when the user confirmed (then the set has been written).
  virtual int show(ZpPrefSheetClient* client, int32_t startPage) = 0;
  virtual void close() = 0;
};

// Makes the sheet of a preference set; defined with the sheet.
std::unique_ptr<ZpPrefSheet> createZpPrefSheet(ZpWin32PrefPanel& prefs);

/*
 * Splits creation into construction and read(), because virtual calls such as readMore reach this
 * class only once the object is constructed. The sheet comes last, and show and close go through
 * it.
 */
#include "ZpWin32PrefPanel.h"

#include <new>

#include "ZpPreferences.h"
#include "ZpOpenGLOverride.h"

ZpWin32PrefPanel* ZpWin32PrefPanel::create()
{
  auto* panel = new (std::nothrow) ZpWin32PrefPanel();
  if (!panel) return nullptr;
  panel->read();
  // Made after read(), so the sheet is handed a set that already holds its values.
  panel->mSheet = createZpPrefSheet(*panel);
  return panel;
}

void ZpWin32PrefPanel::readMore(const ZpPreferences* from)
{
  // These values stand when from is null, giving 1024 x 768 at 16 bits.
  int32_t width = 1024, height = 768, bits = 16;
  if (from) {
    from->getInt(kFSWidth, width, 1024);
    from->getInt(kFSHeight, height, 768);
    from->getInt(kFSBitsPerPixel, bits, 16);
  }
  set(FullScreenWidth, width);
  set(FullScreenHeight, height);
  setFullScreenDepth(bits);
}

ZpWin32PrefPanel::~ZpWin32PrefPanel() = default;

int ZpWin32PrefPanel::show(ZpPrefSheetClient* client, int32_t startPage)
{
  setSheetClient(client);
  return mSheet ? mSheet->show(client, startPage) : 0;
}

void ZpWin32PrefPanel::close()
{
  if (mSheet) mSheet->close();
}

bool ZpWin32PrefPanel::forceSoftwareRendering() const { return ZpOpenGLOverride::dispatchSetting() == 1; }

void ZpWin32PrefPanel::addWrittenKeys(ZpPreferences::Batch& batch) const
{
  ZpPlayerPrefs::addWrittenKeys(batch);
  batch.setInt(kFSWidth, getFullScreenWidth());
  batch.setInt(kFSHeight, getFullScreenHeight());
  batch.setInt(kFSBitsPerPixel, getFullScreenDepth());
}

/*
 * Draws each non-empty line of a text node through the font cache's bitmap path. Rendering first
 * brings the lines up to date, then hands them over one by one with the layout settings and
 * justification.
 */
#include "ZpBillboardText.h"

#include "OutlineFontCache.h"
#include "ZpFontStyle.h"
#include "ZpNodeFactoryRegistration.h"

namespace {

ZpNodeFactoryRegistration const registerBillboardText{"createZpBillboardText", &createZpBillboardText};

}  // namespace

ZpNode* createZpBillboardText(ZpNodeData* data, ZpVProto* proto, ZpSceneManager* sceneManager) {
  return ZpBillboardText::create(data, proto, sceneManager);
}

void ZpBillboardText::renderGeometry(ZpRenderer* renderer, ZpAppearance* appearance) {
  // Must come before the lines are read, since the loop draws what it leaves in them.
  buildGeometry();
  const ZpTextLines& lines = getLines();
  // Empty lines are skipped but keep their index, which also selects the gap.
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i].count > 0) draw(static_cast<int>(i), renderer, appearance);
}

void ZpBillboardText::draw(int lineIndex, ZpRenderer* renderer, ZpAppearance* appearance) {
  OutlineFontCache* const cache = getFontCache();
  if (cache == nullptr) return;
  // These stand when there is no font style or its justify list is short.
  VbString major = "BEGIN";
  VbString minor = "FIRST";
  if (ZpFontStyle* style = getFontStyle()) {
    const std::vector<VbString>& justify = style->getJustify();
    if (!justify.empty()) major = justify[0];
    if (justify.size() > 1) minor = justify[1];
  }
  cache->setSceneManager(getSceneMgr());
  const ZpTextSettings& settings = getSettings();
  cache->drawBitmapLine(getLines()[static_cast<size_t>(lineIndex)], settings.horizontal, settings.leftToRight,
                        settings.topToBottom, major, minor, getGap(lineIndex),
                        lineIndex, renderer, appearance);
}

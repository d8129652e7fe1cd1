/*
 * Forwards a node's redraw request to its scene manager, if any.
 */
#include "ZpSceneRedraw.h"

#include "ZpNode.h"
#include "ZpSceneManager.h"

void zpRequestRedraw(ZpNode const* node) {
  if (ZpSceneManager* manager = node->getSceneMgr()) manager->requestRedraw(0);
}

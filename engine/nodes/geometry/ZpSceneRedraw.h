#pragma once

class ZpNode;

// Asks the node's scene for a redraw; nothing for a node without scene.
void zpRequestRedraw(ZpNode const* node);

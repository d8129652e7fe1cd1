#pragma once

// A font's ascent and descent as whole percentages of its cell height.
struct ZpFontMetrics {
  int ascent = 0;
  int descent = 0;
};

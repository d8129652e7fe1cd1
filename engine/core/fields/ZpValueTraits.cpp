#include "ZpValueTraits.h"

#include <limits>

int32_t ZpValueTraits<VbImage>::sizeOf(VbString const& token) {
  uint32_t const v = parseUint32(token);
  // Beyond int32 no image can be held; VbImage refuses the size and says so.
  return v > static_cast<uint32_t>(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                                          : static_cast<int32_t>(v);
}

void ZpValueTraits<VbImage>::setToken(VbImage& value, int index, VbString const& token) {
  // The size is applied as it arrives, so pixels are only ever stored into an image
  // that VbImage agreed to hold; the store grows as the pixels come.
  switch (index) {
    case 0:
      value.setSize(sizeOf(token), 0, 0);
      break;
    case 1:
      value.setSize(value.getWidth(), sizeOf(token), 0);
      break;
    case 2:
      value.setSize(value.getWidth(), value.getHeight(), sizeOf(token));
      break;
    default:
      if (index > 2) value.setPixel(index - 3, parseUint32(token));
      break;
  }
}

int ZpValueTraits<VbImage>::write(FILE* file, VbImage const& value, int indent, int step) {
  int width = std::fprintf(file, "%d %d %d", value.getWidth(), value.getHeight(), value.getComponents());
  int const components = value.getComponents();
  // Without components there are no pixel bytes to write.
  if (components == 0) return width;
  int const rowLength = value.getWidth();
  int const perLine = 16;
  int32_t const count = value.getNumPixels();
  for (int32_t i = 0; i < count; ++i) {
    int32_t const column = i % rowLength;
    if (column % perLine == 0) {
      std::fputc('\n', file);
      ZpFieldText::writeBlanks(file, (indent + 1) * step);
    } else {
      std::fputc(' ', file);
    }
    std::fprintf(file, "0x%0*X", components * 2, static_cast<unsigned>(value.getPixel(i)));
  }
  return width;
}

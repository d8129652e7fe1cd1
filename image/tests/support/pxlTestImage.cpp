/*
 * Serialises a TestImage as magic, header fields, colour map, alpha table and pixels; the field
 * order has to match TestImageField.
 */
#include "support/pxlTestImage.h"

std::vector<unsigned char> TestImage::encode() const {
  std::vector<unsigned char> out(kTestImageMagic, kTestImageMagic + 8);
  const int fields[kTiFieldCount] = {x,       y,        z,        c,    colorModel, orientation,
                                     rowsPerPage, numImages, transparent, quality, duration,
                                     posX,    posY,     int(colormap.size() / 3), alphaPresent, int(alpha.size())};
  // Low byte first: 300 becomes 2C 01 00 00. The unsigned cast makes -1 four FF bytes.
  for (int v : fields)
    for (int b = 0; b < 4; ++b) out.push_back(static_cast<unsigned char>(uint32_t(v) >> (8 * b)));
  out.insert(out.end(), colormap.begin(), colormap.end());
  out.insert(out.end(), alpha.begin(), alpha.end());
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

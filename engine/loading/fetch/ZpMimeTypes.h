#pragma once

#include "VbString.h"

// The MIME types downloads are known by: a guess from a URL's extension when the host
// gives none, and the canonical name of each alias servers use.
class ZpMimeTypes {
public:
  // From the text after the URL's last "." (for "x.wav.gz" the "wav"), compared without
  // regard to case; "model/vrml" when the extension is not known.
  static VbString guessFromURL(VbString const& url);
  // The canonical type of what the host reported: empty -> guessed from the URL; "text..."
  // -> model/vrml; parameters after ";" dropped; then the first alias that begins with the
  // type gives the canonical name. Unknown types are kept (traced).
  static VbString canonical(VbString const& mimeType, VbString const& url);
};

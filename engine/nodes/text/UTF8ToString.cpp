/*
 * Decodes UTF-8 once into big-endian 16-bit codes, then unpacks them into the caller's wide buffer
 * and, on the 8-bit platform, converts them one at a time for ansi.
 */
#include "UTF8ToString.h"

#include <cstring>
#include <vector>

#include "UTF8ToUCS2.h"
#include "ZpLog.h"
#include "ZpWin32FontManager.h"
#include "ZsWin32.h"

int UTF8ToString(const char* utf8, WCHAR* wide, char* ansi, int* count)
{
  size_t length = utf8 ? std::strlen(utf8) : 0;
  // Pure ASCII is the largest case: two bytes per input byte, plus the decoder's closing zero
  // byte.
  std::vector<unsigned char> codes(2 * length + 2);
  size_t bytes = 0;
  if (UTF8ToUCS2(utf8, length, codes.data(), &bytes, 2) == 1)
    ZpLog::postWarn(0x80000560u, "Unable to convert some text characters.");
  int unicode = getFontManager()->isUnicodePlatform();
  size_t characters = bytes / 2;
  for (size_t i = 0; i < characters; ++i) {
    WCHAR code = static_cast<WCHAR>((codes[2 * i] << 8) | codes[2 * i + 1]);
    if (wide) wide[i] = code;
    if (unicode || !ansi) continue;
    char narrow[8];
    BOOL usedDefault = FALSE;
    int written = WideCharToMultiByte(CP_ACP, 0, &code, 1, narrow, sizeof narrow, "-", &usedDefault);
    if (written <= 0 || usedDefault) ZpLog::postTrace("UTF8ToString: WideCharToMultiByte failed");
    // Keeping a single byte per character leaves ansi[i] and wide[i] on the same index.
    ansi[i] = written > 0 ? narrow[0] : '-';
  }
  if (count) *count = static_cast<int>(characters);
  return unicode;
}

/*
 * Picks a log channel by severity first and looks at the code only within severities 3 and 4, so
 * one code can mean different things: code 1 is a pixel format line at both, with different text,
 * but a plain numbered line at severity 1 or 2.
 */
#include "ZpRendererErrorCallback.h"

#include "ZpLog.h"

void ZpRendererErrorCallback::report(int code, int severity, KelView*, const char* text)
{
  // The %s formats below need a real string.
  if (!text) text = "";
  switch (severity) {
  case 1:
    ZpLog::postLog(0x40000692u, "Renderer Log Message %d, %s ", code, text);
    return;
  case 2:
    ZpLog::postWarn(0x80000693u, "Renderer Warning %d, %s", code, text);
    return;
  case 3:
    // Codes listed here have fixed lines and drop the caller's text; others keep both, so code 7
    // with "lost" logs "Renderer Error 7, lost".
    switch (code) {
    case 1: ZpLog::postError(0xc0000694u, "GL Renderer Set Pixel Format error"); return;
    case 2: ZpLog::postError(0xc0000695u, "GL Renderer Pixel Format Selection error"); return;
    case 101:
      ZpLog::postError(0xc0000696u, "Renderer 'D3D' cannot start: its drawing layer libDDRAW.so is missing or too "
                                    "old (check the library folder and HALVORN_LIBRARY_PATH)");
      return;
    case 102: ZpLog::postError(0xc0000697u, "Renderer 'D3D' could not set up its drawing interfaces"); return;
    case 103: ZpLog::postError(0xc0000698u, "Renderer 'D3D' could not make the window's picture surface"); return;
    case 104: ZpLog::postError(0xc0000699u, "Renderer 'D3D' could not make its drawing surfaces"); return;
    case 105: ZpLog::postError(0xc000069au, "Renderer 'D3D' found no texture formats"); return;
    default: ZpLog::postError(0xc000069bu, "Renderer Error %d, %s", code, text); return;
    }
  case 4:
    if (code == 1)
      ZpLog::postFatal(1692, "GL Renderer Choose Pixel Format error");
    else
      ZpLog::postFatal(1693, "Renderer Fatal Error %d, %s", code, text);
    return;
  default:
    return;
  }
}

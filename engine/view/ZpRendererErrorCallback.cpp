#include "ZpRendererErrorCallback.h"

#include "ZpLog.h"

void ZpRendererErrorCallback::report(int code, int severity, KelView*, const char* text)
{
  if (!text) text = "";
  switch (severity) {
  case 1:
    ZpLog::postLog(0x40000692u, "Renderer Log Message %d, %s ", code, text);
    return;
  case 2:
    ZpLog::postWarn(0x80000693u, "Renderer Warning %d, %s", code, text);
    return;
  case 3:
    switch (code) {
    case 1: ZpLog::postError(0xc0000694u, "GL Renderer Set Pixel Format error"); return;
    case 2: ZpLog::postError(0xc0000695u, "GL Renderer Pixel Format Selection error"); return;
    case 101: ZpLog::postError(0xc0000696u, "D3D Renderer requires DirectX 5 or greater"); return;
    case 102: ZpLog::postError(0xc0000697u, "D3D Renderer could not initialize interfaces"); return;
    case 103: ZpLog::postError(0xc0000698u, "D3D Renderer could not initialize the primary surface"); return;
    case 104: ZpLog::postError(0xc0000699u, "D3D Renderer could not initialize HW or SW render surfaces"); return;
    case 105: ZpLog::postError(0xc000069au, "D3D Renderer could not enumerate texture formats"); return;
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

#pragma once

#include <cstdint>

#include "ZptThread.h"

class VbString;
class ZpFetchRequest;
class ZpLanguage;
class ZpSceneManager;
class ZpScript;

// A host window as the container names it (opaque to the engine).
using ZpHostWindow = void*;

struct ZpHostRect {
  int32_t top;
  int32_t left;
  int32_t bottom;
  int32_t right;
};

// What the host that embeds the player offers it. The host owns the object and keeps it
// alive until its scene is deleted; the engine never deletes it.
//
// The operations the engine calls are pure. The others are never called by the engine and
// carry the fixed answers every host gives; a host may override them for its own use.
class ZpHeadContainer {
public:
  ZpHeadContainer() = default;
  ZpHeadContainer(ZpHeadContainer const&) = delete;
  ZpHeadContainer& operator=(ZpHeadContainer const&) = delete;

  // A thread of the process thread manager, created but not started; null on failure. The
  // three integers pass through unchanged. Called on the host's user-interface thread.
  virtual ZptThread* createThread(ZptThreadProc procedure, void* argument, int priority, int flags,
                                  int stack) = 0;
  virtual uint32_t reserved1(uintptr_t a, uintptr_t b);
  // Kind 0: stores a null pointer. Kind 2: a 32-bit flag, non-zero when the dashboard is
  // wanted. Kind 3: a 32-bit colour 0x00RRGGBB, -1 for none. Other kinds store nothing and
  // fail. Called on the user-interface thread.
  virtual uint32_t getParameter(int32_t kind, void* out) = 0;
  virtual uint32_t requestRepaint();
  // rect may be null (the whole window).
  virtual uint32_t invalidateRect(ZpHostRect const* rect, uint32_t erase);
  // Any thread; the host copies the text before returning.
  virtual uint32_t setStatusText(VbString const& text) = 0;
  virtual uint32_t setCapture(uint32_t capture);
  virtual ZpHostWindow getCapture();
  virtual uint32_t setFocus();
  virtual ZpHostWindow getFocus();
  virtual uint32_t reserved10(uintptr_t a, uintptr_t b, uintptr_t c);
  virtual uint32_t reserved11(uintptr_t a, uintptr_t b, uintptr_t c);
  virtual uint32_t reserved12(uintptr_t a, uintptr_t b);
  virtual uint32_t reserved13(uintptr_t a, uintptr_t b, uintptr_t c);
  // Any thread; the host copies url and target. With an empty or no target the host later
  // streams the data back into the scene for the request; with a target it opens the URL in
  // that browser frame and no data comes back.
  virtual uint32_t fetchUrl(VbString const& url, VbString const* target, ZpFetchRequest* request) = 0;
  virtual uint32_t reserved15(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f);
  virtual uint32_t reserved16(uintptr_t a);
  // On the transaction thread; null when no Java support is available.
  virtual ZpLanguage* createJavaLanguage(VbString const* url, ZpSceneManager* manager, ZpScript* scriptNode) = 0;
  virtual void reserved18(uintptr_t a);
  // On the transaction thread, mid-cascade: the observer must have been called when this
  // returns, and the host must not wait for the transaction thread inside it.
  virtual void fireObserver(uintptr_t tag, void* eventOut, void* observer, uintptr_t userData, uint32_t isJava) = 0;
  // A field with observers is being freed; the engine expects nothing of it.
  virtual void notifyObserver(uintptr_t tag, void* observer, uintptr_t userData) = 0;
  virtual ~ZpHeadContainer();
};

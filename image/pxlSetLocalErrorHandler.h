#pragma once

#include "pxlError.h"

// Installs a handler for the lifetime of the object and puts the previous one back.
class pxlSetLocalErrorHandler {
 public:
  pxlSetLocalErrorHandler(pxlErrorHandler handler, void* clientData);
  ~pxlSetLocalErrorHandler();

  pxlSetLocalErrorHandler(const pxlSetLocalErrorHandler&) = delete;
  pxlSetLocalErrorHandler& operator=(const pxlSetLocalErrorHandler&) = delete;

 private:
  pxlErrorHandler savedHandler_;
  void* savedClientData_;
};

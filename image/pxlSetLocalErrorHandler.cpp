/*
 * Saves the current handler and client data before installing the new pair; nested objects must
 * end in reverse order.
 */
#include "pxlSetLocalErrorHandler.h"

pxlSetLocalErrorHandler::pxlSetLocalErrorHandler(pxlErrorHandler handler, void* clientData) {
  pxlGetErrorHandler(&savedHandler_, &savedClientData_);
  pxlSetErrorHandler(handler, clientData);
}

pxlSetLocalErrorHandler::~pxlSetLocalErrorHandler() { pxlSetErrorHandler(savedHandler_, savedClientData_); }

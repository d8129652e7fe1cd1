/*
 * Gives the handler interface's virtual destructor its one out-of-line definition.
 */
#include "ZmTransferHandler.h"

ZmTransferHandler::~ZmTransferHandler() = default;

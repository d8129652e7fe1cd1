/*
 * Anchors the interface's virtual destructor, defaulted here, in one translation unit.
 */
#include "ZpExternProtoClient.h"

ZpExternProtoClient::~ZpExternProtoClient() = default;

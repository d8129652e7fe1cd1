/*
 * The base proc makes nothing: both create calls answer null, and releasing does nothing.
 */
#include "ZpNativeProc.h"

ZpNativeProc::~ZpNativeProc() = default;

ZpNode* ZpNativeProc::createNode(ZpNodeData*, ZpVProto*, ZpSceneManager*) { return nullptr; }

void* ZpNativeProc::createInstance(void*) { return nullptr; }

void ZpNativeProc::releaseInstance(void*) {}

/*
 * Default answers for a stream that overrides nothing: every callback that returns a status
 * accepts with 1, hold and release do nothing, and no owner is named.
 */
#include "ZpFetchStream.h"

ZpFetchStream::~ZpFetchStream() = default;

uint32_t ZpFetchStream::fetchBegin(ZpFetchRequest*) { return 1; }
uint32_t ZpFetchStream::fetchUpdate(void const*, long, ZpFetchRequest*) { return 1; }
uint32_t ZpFetchStream::fetchComplete(uint32_t, ZpFetchRequest*) { return 1; }
uint32_t ZpFetchStream::fetchMultiFailed() { return 1; }
void ZpFetchStream::fetchHold() {}
void ZpFetchStream::fetchRelease() {}

std::string ZpFetchStream::ownerText() const { return {}; }

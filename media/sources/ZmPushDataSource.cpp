/*
 * Gives the push source's virtual destructor its one out-of-line definition.
 */
#include "ZmPushDataSource.h"

ZmPushDataSource::~ZmPushDataSource() = default;

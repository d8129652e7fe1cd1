/*
 * Gives the data source base class its out-of-line virtual destructor.
 */
#include "ZmDataSource.h"

ZmDataSource::~ZmDataSource() = default;

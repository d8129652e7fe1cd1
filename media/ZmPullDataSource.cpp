#include "ZmPullDataSource.h"

ZmPullDataSource::~ZmPullDataSource() = default;

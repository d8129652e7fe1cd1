/*
 * Resolves the download limit in bytes, passing 1073741824 as the default.
 */
#include "ZpDownloadLimit.h"

#include "ZpSizeSetting.h"

uint64_t ZpDownloadLimit::fromEnvironment() { return ZpSizeSetting("HALVORN_DOWNLOAD_LIMIT", kDefault).get(); }

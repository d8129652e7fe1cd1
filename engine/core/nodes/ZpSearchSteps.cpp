/*
 * Gives each thread its own search step count, starting at zero.
 */
#include "ZpSearchSteps.h"

thread_local uint64_t ZpSearchSteps::steps_ = 0;

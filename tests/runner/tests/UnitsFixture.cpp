// A program of two tests, "known" and "other", as the gathered programs are made; with
// UNITS_STRAY it also has a suite that no test names.
#include <gtest/gtest.h>

#include "TestUnits.h"

TEST(Known, Runs) {}
TEST(Other, Runs) {}
#ifdef UNITS_STRAY
TEST(Stray, Runs) {}
#endif

static const bool known = halvorn::TestUnits::add("known", "Known");
static const bool other = halvorn::TestUnits::add("other", "Other");

#include "TestUnits.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <vector>

namespace halvorn {

namespace {

// Suite name -> unit. Filled during static initialisation, so built on first use.
std::map<std::string, std::set<std::string>>& suiteUnits() {
    static std::map<std::string, std::set<std::string>> table;
    return table;
}

// A registered suite's name is its own, or carries an instantiation prefix ("Prefix/Suite")
// or a type index ("Suite/0"): the part the sources named is one of its components.
const std::set<std::string>* unitsOf(const std::string& registered) {
    std::stringstream parts(registered);
    std::string part;
    while (std::getline(parts, part, '/')) {
        auto found = suiteUnits().find(part);
        if (found != suiteUnits().end()) {
            return &found->second;
        }
    }
    return nullptr;
}

}  // namespace

bool TestUnits::add(const char* unit, const char* suites) {
    std::stringstream list(suites);
    std::string suite;
    while (std::getline(list, suite, ',')) {
        if (!suite.empty()) {
            suiteUnits()[suite].insert(unit);
        }
    }
    return true;
}

bool TestUnits::select(const std::string& unit, std::string& error) {
    if (suiteUnits().empty()) {
        return true;  // a program of one test: nothing to narrow
    }
    const testing::UnitTest& all = *testing::UnitTest::GetInstance();
    bool known = unit.empty();
    for (const auto& [suite, units] : suiteUnits()) {
        if (units.size() > 1) {
            error = "test suite " + suite + " is defined by more than one test of this program";
            return false;
        }
        known = known || units.count(unit) != 0;
    }
    if (!known) {
        error = "no test " + unit + " in this program";
        return false;
    }
    std::string others;
    for (int i = 0; i < all.total_test_suite_count(); ++i) {
        const std::string name = all.GetTestSuite(i)->name();
        const std::set<std::string>* units = unitsOf(name);
        if (units == nullptr) {
            error = "test suite " + name + " belongs to no test of this program";
            return false;
        }
        if (!unit.empty() && units->count(unit) == 0) {
            others += (others.empty() ? "" : ":") + name + ".*";
        }
    }
    if (others.empty()) {
        return true;
    }
    // The user's filter still applies: what it selects, less the other units' suites.
    std::string filter = GTEST_FLAG_GET(filter);
    const std::size_t minus = filter.find('-');
    std::string positive = filter.substr(0, minus);
    std::string negative = minus == std::string::npos ? "" : filter.substr(minus + 1);
    if (positive.empty()) {
        positive = "*";
    }
    GTEST_FLAG_SET(filter, positive + "-" + (negative.empty() ? "" : negative + ":") + others);
    return true;
}

}  // namespace halvorn

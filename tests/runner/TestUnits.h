#pragma once

#include <string>

namespace halvorn {

// The test files of one folder are compiled together into one program; each file's test (as
// CTest names it) is a unit of that program, and a run selects one with --halvorn_unit=NAME.
class TestUnits {
public:
    // Called at start-up by the generated sources: the suites (comma-separated) a unit defines.
    static bool add(const char* unit, const char* suites);

    // After the test framework has read its flags: narrows its filter to the unit's suites.
    // Fails (with the reason in `error`) when a suite of the program belongs to no unit or to
    // several, or the unit is unknown: a test that would silently never run, or run twice.
    static bool select(const std::string& unit, std::string& error);
};

}  // namespace halvorn

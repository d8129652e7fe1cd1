#include "BusyBackground.h"
#include "PrivateConfig.h"
#include "TestUnits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const char* flag = "--halvorn_unit=";
    std::string unit;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) {
            unit = argv[i] + std::strlen(flag);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    std::string error;
    if (!halvorn::TestUnits::select(unit, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[0], error.c_str());
        return 1;
    }
    // Whatever the tests write stays out of the user's configuration, however they are run.
    halvorn::PrivateConfig const config;
    // A loaded machine, asked for by HALVORN_TEST_BUSY: ended with the run, or with the process.
    std::unique_ptr<halvorn::BusyBackground> const busy = halvorn::BusyBackground::fromEnvironment();
    return RUN_ALL_TESTS();
}

#pragma once

#include <string>

namespace halvorn {

// The configuration folder of a test program run with none named (HALVORN_CONFIG unset, as
// when a program is run by hand rather than by CTest): a fresh folder of its own for the
// run, so that what its tests write (preferences, the component registry) never reaches the
// user's, and removed with it. The player's processes the tests start inherit it.
class PrivateConfig {
public:
    PrivateConfig();
    ~PrivateConfig();
    PrivateConfig(PrivateConfig const&) = delete;
    PrivateConfig& operator=(PrivateConfig const&) = delete;

    // The folder made, or "" when the environment named one already (or none could be made).
    std::string const& folder() const { return folder_; }

private:
    std::string folder_;
};

}  // namespace halvorn

#pragma once

#include <cstdlib>
#include <string>

// Sets (or, with null, unsets) an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const char* value) : mName(name)
  {
    if (const char* old = std::getenv(name)) {
      mOld = old;
      mHad = true;
    }
    // A variable that already holds the value is left alone: setenv is not safe while
    // another thread reads the environment, as a running scene's log does.
    if (value && mHad && mOld == value) {
      mKept = true;
      return;
    }
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedEnv()
  {
    if (mKept)
      return;
    if (mHad)
      setenv(mName.c_str(), mOld.c_str(), 1);
    else
      unsetenv(mName.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  std::string mName;
  std::string mOld;
  bool mHad = false;
  bool mKept = false;
};

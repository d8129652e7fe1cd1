#pragma once

// A value of an environment variable the player cannot use: one warning for the process
// that names the variable, what is wrong with the value and the default used instead,
// "NAME='VALUE' is not 1 to 8; the default, the core count, is used", at the warning level
// whatever reads it, and never blamed on a node of the world.
class ZpEnvSetting {
public:
  // problem: what is wrong ("is not 1 to 8", "cannot be read"); fallback: what is used.
  static void warnBad(const char* name, const char* value, const char* problem, const char* fallback);
};

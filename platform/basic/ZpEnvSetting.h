#pragma once

// A value of an environment variable the player cannot use: one warning for the process
// that names the variable, what is wrong with the value and the default used instead,
// "NAME='VALUE' is not 1 to 8; the default, the core count, is used", at the warning level
// whatever reads it, and never blamed on a node of the world.
class ZpEnvSetting {
public:
  // problem: what is wrong ("is not 1 to 8", "cannot be read"); fallback: what is used.
  static void warnBad(const char* name, const char* value, const char* problem, const char* fallback);
  // A value that is well formed but cannot be honoured (a file that cannot be opened): one
  // warning "NAME='VALUE' outcome" for the process, outcome saying why and what happens.
  static void warnUnusable(const char* name, const char* value, const char* outcome);

private:
  // True the first time name and value are told.
  static bool first(const char* name, const char* value);
};

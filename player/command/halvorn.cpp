// The player command. Exit status: 0 when the world was built and no error was logged,
// 1 when it did not load or an error was logged, 2 for a usage error. The log goes to
// stderr, ending with "errors: N, warnings: M".
#include <cstdio>
#include <cstdlib>

#include "ZpHeadlessPlayer.h"
#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

int main(int argc, char** argv) {
  ZpPlayerOptions const options = ZpPlayerOptions::parse(argc, argv);
  switch (options.getOutcome()) {
    case ZpPlayerOptions::Outcome::Help:
      std::printf("%s\n", ZpPlayerOptions::usage());
      return 0;
    case ZpPlayerOptions::Outcome::UsageError:
      std::fprintf(stderr, "halvorn: %s\n%s\n", options.getError().c_str(), ZpPlayerOptions::usage());
      return 2;
    case ZpPlayerOptions::Outcome::Run:
      break;
  }
  char const* traces = std::getenv("HALVORN_TRACE");
  ZpPlayerLog log(stderr, traces && *traces && !(traces[0] == '0' && !traces[1]));
  int const status = ZpHeadlessPlayer(log).run(options);
  log.finish();
  return status;
}

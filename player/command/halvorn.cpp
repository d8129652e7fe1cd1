// The player command. Exit status: 0 when the world was built and no error was logged,
// 1 when it did not load or an error was logged, 2 for a usage error. The log goes to
// stderr, ending with "errors: N, warnings: M".
#include <cstdio>

#include "ZpHeadlessPlayer.h"
#include "ZpLogEcho.h"
#include "ZpLogTraces.h"
#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

int main(int argc, char** argv) {
  ZpPlayerOptions const options = ZpPlayerOptions::parse(argc, argv);
  switch (options.getOutcome()) {
    case ZpPlayerOptions::Outcome::Help:
      std::fputs(ZpPlayerOptions::help(), stdout);
      return 0;
    case ZpPlayerOptions::Outcome::Version:
      std::printf("%s\n", ZpPlayerOptions::version().c_str());
      return 0;
    case ZpPlayerOptions::Outcome::UsageError:
      std::fprintf(stderr, "halvorn: %s\n%s\n", options.getError().c_str(), ZpPlayerOptions::usage());
      return 2;
    case ZpPlayerOptions::Outcome::Run:
      break;
  }
  // With HALVORN_LOG_STDERR the process log writes each line itself.
  ZpPlayerLog log(stderr, ZpLogTraces::isOn(), ZpLogEcho::isOn());
  int const status = ZpHeadlessPlayer(log, {}, ZpHeadlessPlayer::Host::Control).run(options);
  log.finish();
  return status;
}

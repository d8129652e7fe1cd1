#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ZpHeadlessPlayer.h"
#include "ZpPlayerLog.h"
#include "ZpPlayerOptions.h"

// One run of the player in this process, on this thread, as the command runs it: its exit
// status and its log.
struct PlayerRun {
  int status = -1;
  std::string log;
};

// host: Container runs the world straight in the headless host container; Control runs it in
// the player control, as the command does.
inline PlayerRun playInProcess(std::vector<char const*> args, ZpHeadlessPlayer::Hooks hooks = {},
                               ZpHeadlessPlayer::Host host = ZpHeadlessPlayer::Host::Container) {
  args.insert(args.begin(), "halvorn");
  ZpPlayerOptions const options = ZpPlayerOptions::parse(static_cast<int>(args.size()), args.data());
  EXPECT_EQ(options.getOutcome(), ZpPlayerOptions::Outcome::Run) << options.getError();
  char* buffer = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&buffer, &size);
  PlayerRun run;
  {
    ZpPlayerLog log(out);
    run.status = ZpHeadlessPlayer(log, std::move(hooks), host).run(options);
    log.finish();
  }
  std::fclose(out);
  run.log.assign(buffer, size);
  std::free(buffer);
  return run;
}

#pragma once

#include "ZpKelManager.h"

namespace viewtest {

// A renderer manager that hands out one in-process factory (null: opening fails), with
// the base class's use counting under the path "recording".
class TestKelManager : public ZpKelManager {
public:
  explicit TestKelManager(KelFactory* factory) : mFactory(factory) {}
  KelFactory* openRenderer(ZpRenderTarget*, ZpHeadContainer*) override;
  VbString chooseAutomatic(ZpHeadContainer*) override { return "recording"; }
  int32_t uses() const { return getUseCount("recording"); }
  int opens = 0;

private:
  KelFactory* mFactory;
};

}  // namespace viewtest

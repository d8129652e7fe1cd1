/*
 * Registers the factory with the base class when no loaded entry answers, then hands it out.
 */
#include "TestKelManager.h"

namespace viewtest {

KelFactory* TestKelManager::openRenderer(ZpRenderTarget*, ZpHeadContainer*)
{
  ++opens;
  if (!mFactory) return nullptr;
  if (KelFactory* factory = useLoaded("recording")) return factory;
  addLoaded("recording", nullptr, mFactory);
  return mFactory;
}

}  // namespace viewtest

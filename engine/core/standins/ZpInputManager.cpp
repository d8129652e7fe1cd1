/*
 * Reports each window event to the observer as one line of text and hands pointer moves, buttons
 * and extents on to the relay in whole pixels. The relay's callback looks up the navigation
 * controller at each call, so a missing scene manager or controller simply gives 0. Key and
 * modifier events end at the observer.
 */
#include "ZpInputManager.h"

#include <cmath>
#include <utility>

#include "ZpNavController.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"

namespace {

std::string list(char const* name, int32_t const* values, int32_t count) {
  std::string text = name;
  for (int32_t i = 0; values != nullptr && i < count; ++i) text += " " + std::to_string(values[i]);
  return text;
}

// std::to_string() writes six decimals, so 10.5 arrives as "10.500000" and leaves as "10.5"; 10
// shrinks to "10." and then loses the point.
std::string number(float value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// Rounds down on both sides of zero: -0.5 gives pixel -1, where a bare cast would give 0.
int32_t pixel(float value) { return static_cast<int32_t>(std::floor(value)); }

}  // namespace

ZpInputManager::ZpInputManager(ZpSceneManager* sceneManager)
    : sceneManager_(sceneManager), pointer_([this](int32_t kind, int32_t x, int32_t y) -> uint32_t {
        ZpNavController* nav = sceneManager_ != nullptr ? sceneManager_->getNavController() : nullptr;
        return nav != nullptr ? nav->handleInputEvent(kind, x, y, nullptr) : 0;
      }) {}

void ZpInputManager::mouseMoveEvent(float x, float y) {
  tell("move " + number(x) + " " + number(y));
  pointer_.move(pixel(x), pixel(y));
}

void ZpInputManager::mouseButtonEvent(float x, float y, int32_t const* buttons, int32_t count) {
  tell(list(("buttons " + number(x) + " " + number(y)).c_str(), buttons, count));
  pointer_.buttons(pixel(x), pixel(y), buttons, count);
}

void ZpInputManager::keyEvent(int32_t key, int32_t pressed, int32_t const* modifiers, int32_t count) {
  tell(list(("key " + std::to_string(key) + " " + std::to_string(pressed)).c_str(), modifiers, count));
}

void ZpInputManager::modifiersEvent(int32_t const* modifiers, int32_t count) { tell(list("modifiers", modifiers, count)); }

uint32_t ZpInputManager::extentEvent(float width, float height) {
  tell("extent " + number(width) + " " + number(height));
  pointer_.setExtent(pixel(width), pixel(height));
  return ZP_SUCCESS;
}

void ZpInputManager::setObserver(Observer observer) {
  std::lock_guard<std::mutex> guard(observerMutex_);
  observer_ = std::move(observer);
}

// The observer runs with observerMutex_ held, so it must not call setObserver() itself.
void ZpInputManager::tell(std::string const& event) {
  std::lock_guard<std::mutex> guard(observerMutex_);
  if (observer_) observer_(event);
}

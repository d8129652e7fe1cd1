#include "ZpInputManager.h"

#include <utility>

#include "ZpStatus.h"

namespace {

std::string list(char const* name, int32_t const* values, int32_t count) {
  std::string text = name;
  for (int32_t i = 0; values != nullptr && i < count; ++i) text += " " + std::to_string(values[i]);
  return text;
}

std::string number(float value) {
  std::string text = std::to_string(value);
  text.erase(text.find_last_not_of('0') + 1);
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

}  // namespace

void ZpInputManager::mouseMoveEvent(float x, float y) { tell("move " + number(x) + " " + number(y)); }

void ZpInputManager::mouseButtonEvent(float x, float y, int32_t const* buttons, int32_t count) {
  tell(list(("buttons " + number(x) + " " + number(y)).c_str(), buttons, count));
}

void ZpInputManager::keyEvent(int32_t key, int32_t pressed, int32_t const* modifiers, int32_t count) {
  tell(list(("key " + std::to_string(key) + " " + std::to_string(pressed)).c_str(), modifiers, count));
}

void ZpInputManager::modifiersEvent(int32_t const* modifiers, int32_t count) { tell(list("modifiers", modifiers, count)); }

uint32_t ZpInputManager::extentEvent(float width, float height) {
  tell("extent " + number(width) + " " + number(height));
  return ZP_SUCCESS;
}

void ZpInputManager::setObserver(Observer observer) {
  std::lock_guard<std::mutex> guard(observerMutex_);
  observer_ = std::move(observer);
}

void ZpInputManager::tell(std::string const& event) {
  std::lock_guard<std::mutex> guard(observerMutex_);
  if (observer_) observer_(event);
}

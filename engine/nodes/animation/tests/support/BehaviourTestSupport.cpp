/*
 * Turns routed events into text that a test can compare, and sends typed values out of a driver
 * node. The sink appends one line per event under a mutex and take empties the list under the same
 * mutex, so events may arrive on one thread and be read on another.
 */
#include "BehaviourTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "SField.h"
#include "ZpNodeData.h"
#include "support/RouteTestSupport.h"

namespace behaviourtest {

uint32_t EventSink::eventInChanged(short index) {
  ZpNodeData* const data = getNodeData();
  ZpField* const field = data->getField(index);
  field->pullValues(data, index);
  char* text = nullptr;
  size_t size = 0;
  // The buffer of a memory stream is settled only by fclose and then belongs to the caller, hence
  // the free further down.
  if (FILE* const file = open_memstream(&text, &size)) {
    field->writeValue(file, 0, 2);
    std::fclose(file);
  }
  std::string line = data->getFieldName(static_cast<unsigned short>(index)).getString();
  line += ' ';
  // Lists are written over several lines; one line with single blanks is easier to compare.
  std::string value;
  for (char const* c = text != nullptr ? text : ""; *c != '\0'; ++c) {
    bool const blank = *c == ' ' || *c == '\n';
    if (blank && (value.empty() || value.back() == ' ')) continue;
    value += blank ? ' ' : *c;
  }
  std::free(text);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  // A list can end in a comma after its last value: "[ 1 0 0, ]" becomes "[ 1 0 0 ]".
  if (size_t const end = value.rfind(", ]"); end != std::string::npos && end + 3 == value.size())
    value.replace(end, 3, " ]");
  line += value;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    events_.push_back(line);
  }
  return 1;
}

std::vector<std::string> EventSink::take() {
  std::lock_guard<std::mutex> guard(mutex_);
  std::vector<std::string> out;
  // The swap hands over the lines and leaves events_ empty in one step.
  out.swap(events_);
  return out;
}

void SensorDriver::sendTime(char const* field, double seconds) {
  unsigned short const index = routetest::indexOf(this, field);
  routetest::fieldOf<SField<VbTime>>(this, field).setValue(getNodeData(), static_cast<short>(index), VbTime(seconds));
}

void SensorDriver::sendBool(char const* field, bool value) {
  unsigned short const index = routetest::indexOf(this, field);
  routetest::fieldOf<SField<bool>>(this, field).setValue(getNodeData(), static_cast<short>(index), value);
}

void SensorDriver::sendFraction(float value) { routetest::send(this, "fraction", value); }

std::vector<std::string> lines(std::initializer_list<char const*> texts) {
  return std::vector<std::string>(texts.begin(), texts.end());
}

}  // namespace behaviourtest

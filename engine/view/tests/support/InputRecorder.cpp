/*
 * Turns each event a node hears into a line of text and keeps the lines in order for a test to
 * read. eventInChanged notes whether it runs on the scene's transaction thread, reads the field
 * through valueText and appends the result. The list is shared under one mutex, so a test may read
 * or clear it while events still arrive. Clearing empties the list but leaves the thread flag as
 * it is.
 */
#include "InputRecorder.h"

#include "MFInt32.h"
#include "SFNode.h"
#include "SField.h"
#include "ZpFieldText.h"
#include "ZpSceneManager.h"
#include "ZpTransactionManager.h"

namespace viewtest {

namespace {

std::string number(double value)
{
  char text[32];
  const int length = ZpFieldText::formatG(text, value);
  return std::string(text, static_cast<size_t>(length));
}

// T must match the field's declared type, as the cast is not checked.
template <typename T>
const T& valueOf(ZpNodeData* data, short index)
{
  return static_cast<SField<T>*>(data->getField(index))->getValue(data, index);
}

}  // namespace

std::string valueText(ZpNode* node, short index)
{
  ZpNodeData* data = node->getNodeData();
  switch (data->getFieldType(static_cast<int>(index))) {
  case ZpField::SFBool:
    return valueOf<bool>(data, index) ? "TRUE" : "FALSE";
  case ZpField::SFInt32:
    return std::to_string(valueOf<int32_t>(data, index));
  case ZpField::SFVec2f: {
    const ZptVec2f& v = valueOf<ZptVec2f>(data, index);
    return number(v[0]) + " " + number(v[1]);
  }
  case ZpField::SFVec3f: {
    const ZptVec3f& v = valueOf<ZptVec3f>(data, index);
    return number(v[0]) + " " + number(v[1]) + " " + number(v[2]);
  }
  case ZpField::SFNode:
    return static_cast<SFNode*>(data->getField(index))->getValue(data, index) ? "a node" : "NULL";
  case ZpField::MFInt32: {
    auto* list = static_cast<MFInt32*>(data->getField(index));
    // Pulled for this index before the local values are read; an empty list gives an empty string.
    list->pullValues(data, index);
    std::string text;
    for (int i = 0; i < list->getNum(); ++i) text += (i ? " " : "") + std::to_string(list->get1LocalValue(i));
    return text;
  }
  default:
    return "?";
  }
}

uint32_t InputRecorder::eventInChanged(short index)
{
  ZpSceneManager* manager = getSceneMgr();
  ZpTransactionManager* transactions = manager ? manager->getTransactionManager() : nullptr;
  // A node without a scene manager counts as off the thread too.
  if (!transactions || !transactions->isCurrentThreadActive()) mAllOnWorker.store(false);
  const std::string event = getNodeData()->getFieldName(static_cast<unsigned short>(index)).getString() +
                            std::string(" ") + valueText(this, index);
  // The text is already built, so the lock covers only the append.
  std::lock_guard<std::mutex> guard(mMutex);
  mEvents.push_back(event);
  return 1;
}

std::vector<std::string> InputRecorder::events() const
{
  std::lock_guard<std::mutex> guard(mMutex);
  return mEvents;
}

void InputRecorder::clear()
{
  std::lock_guard<std::mutex> guard(mMutex);
  mEvents.clear();
}

}  // namespace viewtest

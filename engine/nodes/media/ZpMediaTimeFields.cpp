/*
 * Connects a node's two time fields to the rules in times_. aboutToChange must run before changed
 * for the same field, since it clears the pending time that changed then sets. Two flags gather
 * what changed until decide gets a verdict from times_, logs what was ignored and writes the time
 * in effect back to the fields concerned.
 */
#include "ZpMediaTimeFields.h"

#include "ZpLog.h"
#include "ZpNodeAtWork.h"

void ZpMediaTimeFields::initialize(Fields const& fields) {
  times_.setApplied(fields.start.getValue(fields.data, fields.startIndex),
                    fields.stop.getValue(fields.data, fields.stopIndex));
}

void ZpMediaTimeFields::aboutToChange(Fields const& fields, short index) {
  if (index == fields.startIndex)
    times_.aboutToChangeStart(fields.start.getValue(fields.data, index));
  else if (index == fields.stopIndex)
    times_.aboutToChangeStop(fields.stop.getValue(fields.data, index));
}

bool ZpMediaTimeFields::changed(Fields const& fields, short index) {
  if (index == fields.startIndex) {
    times_.setPendingStart(fields.start.getValue(fields.data, index));
    startChanged_ = true;
    return true;
  }
  if (index == fields.stopIndex) {
    times_.setPendingStop(fields.stop.getValue(fields.data, index));
    stopChanged_ = true;
    return true;
  }
  return false;
}

namespace {

// The message's own code, at the warning level.
uint32_t warningCode(uint32_t code) { return (code & 0x3fffffffu) | 0x80000000u; }

}  // namespace

void ZpMediaTimeFields::settle(SField<VbTime>& field, ZpNodeData* data, short index, VbTime const& inEffect,
                               bool accepted) {
  if (accepted) {
    // The event held back while the change was decided goes out now.
    field.setValue(data, index, inEffect);
  } else {
    field.getSFValue(data, index);
    field.setLocalValue(inEffect);
  }
}

ZpMediaTimeFields::Result ZpMediaTimeFields::decide(Fields const& fields, bool active, bool ready,
                                                    VbTime const& now, ZpNode const* node,
                                                    Messages const& messages) {
  // This call also moves accepted times into times_, so getStart and getStop below give the new
  // time after an acceptance and the old one after a refusal.
  ZpMediaTimes::Decision const d = times_.decide(startChanged_, stopChanged_, active, now);
  // The verdict uses up the held-back changes, so hasChanges is false until the next one.
  startChanged_ = stopChanged_ = false;
  Result result;
  result.restart = d.restart;
  result.startAccepted = d.start == ZpMediaTimes::Outcome::Accepted;
  result.stopAccepted = d.stop == ZpMediaTimes::Outcome::Accepted;
  // An event of the world the node does not follow: a warning about that node.
  ZpNodeAtWork const atWork(node);
  // warningCode keeps the low 30 bits and sets the top two to binary 10: 0x40000005 would be
  // logged as 0x80000005.
  if (d.startIgnored) ZpLog::postWarn(warningCode(messages.startIgnored), "%s", messages.startIgnoredText);
  if (d.stopIgnored)
    ZpLog::postWarn(warningCode(d.bothChanged ? messages.stopIgnoredWithStart : messages.stopIgnored), "%s",
                    messages.stopIgnoredText);
  // A field whose time did not change is left alone and sends no event.
  if (d.start != ZpMediaTimes::Outcome::Unchanged) {
    settle(fields.start, fields.data, fields.startIndex, times_.getStart(), result.startAccepted);
    // With now 1000, an accepted start of 900 earns the hint; one of 1100 does not, as it is still
    // to come.
    if (result.startAccepted && !ready && ZpMediaTimes::startsBeforeReady(now, times_.getStart()))
      ZpLog::postWarn(warningCode(messages.notReady), "%s", messages.notReadyText);
  }
  if (d.stop != ZpMediaTimes::Outcome::Unchanged)
    settle(fields.stop, fields.data, fields.stopIndex, times_.getStop(), result.stopAccepted);
  return result;
}

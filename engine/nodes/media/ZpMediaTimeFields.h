#pragma once

#include <cstdint>

#include "SField.h"
#include "VbString.h"
#include "VbTime.h"
#include "ZpMediaTimes.h"

class ZpNode;
class ZpNodeData;

// The startTime and stopTime fields of AudioClip and MovieTexture: the time in effect is
// noted before a change, the new one is held back until the cascade's changes are decided
// by the rules of ZpMediaTimes, an accepted one then goes out as the field's event and a
// refused one is put back without any. The node's mutex guards it.
class ZpMediaTimeFields {
public:
  // The node's two time fields, which live in its data.
  struct Fields {
    ZpNodeData* data;
    SField<VbTime>& start;
    short startIndex;
    SField<VbTime>& stop;
    short stopIndex;
  };

  // What a node logs when it ignores a time or doubts one; each text takes the node's own
  // prefix for its "%s".
  struct Messages {
    uint32_t startIgnored;
    char const* startIgnoredText;
    // The code for a stop ignored alone, and for one ignored with a start.
    uint32_t stopIgnored;
    uint32_t stopIgnoredWithStart;
    char const* stopIgnoredText;
    uint32_t notReady;
    char const* notReadyText;
  };

  struct Result {
    // Stop the player first, then start it again at the accepted times.
    bool restart = false;
    bool startAccepted = false;
    bool stopAccepted = false;
  };

  // The values read at initialisation.
  void initialize(Fields const& fields);
  void aboutToChange(Fields const& fields, short index);
  // Holds back a new time; false when index is neither time field.
  bool changed(Fields const& fields, short index);
  bool hasChanges() const { return startChanged_ || stopChanged_; }

  // Decides the held-back times of the cascade at now and settles the fields. ready tells
  // whether the node can play yet; node is the one the messages name.
  Result decide(Fields const& fields, bool active, bool ready, VbTime const& now, ZpNode const* node,
                Messages const& messages);

  VbTime const& getStart() const { return times_.getStart(); }
  VbTime const& getStop() const { return times_.getStop(); }

private:
  static void settle(SField<VbTime>& field, ZpNodeData* data, short index, VbTime const& inEffect, bool accepted);

  ZpMediaTimes times_;
  bool startChanged_ = false;
  bool stopChanged_ = false;
};

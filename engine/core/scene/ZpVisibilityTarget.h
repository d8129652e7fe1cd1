#pragma once

#include "VbTime.h"

// What the frame's render step needs of a VisibilitySensor: the pre-render traversal marks
// the sensors it reaches seen; afterwards each learns whether it entered or left the view.
class ZpVisibilityTarget {
public:
  virtual ~ZpVisibilityTarget() = default;
  virtual void setSeen(bool seen) = 0;
  virtual bool isSeen() const = 0;
  virtual void enterView(VbTime const& time) = 0;
  // False while the sensor still owes its isActive FALSE: it hears the next frame too.
  virtual bool leaveView(VbTime const& time) = 0;
};

#pragma once

#include <cstddef>
#include <vector>

#include "ZptVec2f.h"

// One node of a glyph contour. When curved, the piece to the next node is the quadratic
// with this node's control point; otherwise it is straight.
struct OutlineSplineNode {
  ZptVec2f point;
  ZptVec2f control;
  bool curved = false;
};

// A glyph contour as a chain of nodes, turned into a polyline by sampling: straight pieces
// keep their ends, and each curved piece gains one point of the curve, where the cheapest
// of five trial splits falls.
class OutlineSpline {
public:
  // Adds a straight node whose control point is its own point.
  OutlineSplineNode& append(ZptVec2f point);
  OutlineSplineNode& last() { return mNodes.back(); }
  bool empty() const { return mNodes.empty(); }
  size_t size() const { return mNodes.size(); }
  // A closed spline's last node joins the first.
  void setClosed(bool closed) { mClosed = closed; }

  // The polyline: each node's point unless it repeats the point before it, and after a
  // curved node that splits, its point again and the split point.
  std::vector<ZptVec2f> sample() const;

  // Chord length |start - end| over the distance of control from the chord line; 0 when
  // that distance is 0, or the chord is.
  static double flatnessRatio(ZptVec2f start, ZptVec2f control, ZptVec2f end);
  // The point where the quadratic splits, or false when it stays one straight piece.
  static bool splitPoint(ZptVec2f start, ZptVec2f control, ZptVec2f end, ZptVec2f* split);

private:
  std::vector<OutlineSplineNode> mNodes;
  bool mClosed = false;
};

/*
 * Turns a glyph contour, built up node by node, into a polyline. Sampling walks the nodes in order
 * and hands each curved piece to a split search, which tries five parameter values, scores each by
 * the ratios of the two halves it would leave, and keeps the cheapest. The geometry runs in double
 * and returns to float only for the resulting point.
 */
#include "OutlineSpline.h"

#include <cmath>
#include <optional>

namespace {

// Pieces flatter than this (chord over control distance) stay straight.
constexpr double kSplitThreshold = 0.1;
// The cost of a trial split whose half control points cannot both be found.
constexpr double kNoSplitCost = 10000.0;

struct Point {
  double x;
  double y;
};

Point toPoint(ZptVec2f v) { return {v[0], v[1]}; }

double ratio(Point start, Point control, Point end)
{
  double dx = end.x - start.x;
  double dy = end.y - start.y;
  double chord = std::hypot(dx, dy);
  if (chord == 0.0) return 0.0;
  // The cross product of chord and control offset, divided by the chord length, is the control's
  // distance from the chord line. For (0,0), (1,1), (2,0) that is 2 / 2 = 1, so the ratio is 2.
  double distance = std::fabs(dx * (control.y - start.y) - dy * (control.x - start.x)) / chord;
  if (distance == 0.0) return 0.0;
  return chord / distance;
}

// A line through `through`: y = through.y + slope (x - through.x), or x = through.x.
struct Line {
  Point through;
  bool vertical;
  double slope;
};

// Where line meets the line of the leg a-b; nothing for a zero-length or parallel leg.
std::optional<Point> meet(Line const& line, Point a, Point b)
{
  if (a.x == b.x && a.y == b.y) return std::nullopt;
  Point at{};
  if (a.x == b.x) {
    if (line.vertical) return std::nullopt;
    at = {a.x, line.through.y + line.slope * (a.x - line.through.x)};
  } else {
    double legSlope = (b.y - a.y) / (b.x - a.x);
    double legBase = a.y - legSlope * a.x;
    if (line.vertical) {
      at = {line.through.x, legBase + legSlope * line.through.x};
    } else {
      if (legSlope == line.slope) return std::nullopt;
      double lineBase = line.through.y - line.slope * line.through.x;
      double x = (lineBase - legBase) / (legSlope - line.slope);
      at = {x, legBase + legSlope * x};
    }
  }
  // Nearly parallel lines can overflow the division. The point may lie beyond a or b, since
  // nothing here limits it to the segment.
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
  return at;
}

struct Trial {
  Point split;
  double cost;
  bool anyControl;
};

Trial trySplit(Point p0, Point c, Point p1, double t)
{
  double u = 1.0 - t;
  // The quadratic at t: (0,0), (1,1), (2,0) with t = 0.5 give (1, 0.5).
  Point split{u * u * p0.x + 2 * t * u * c.x + t * t * p1.x, u * u * p0.y + 2 * t * u * c.y + t * t * p1.y};
  double dx = 2 * u * (c.x - p0.x) + 2 * t * (p1.x - c.x);
  double dy = 2 * u * (c.y - p0.y) + 2 * t * (p1.y - c.y);
  // The line through the split point takes the derivative's components exchanged.
  Line line{split, dy == 0.0, dy == 0.0 ? 0.0 : dx / dy};
  std::optional<Point> c1 = meet(line, p0, c);
  std::optional<Point> c2 = meet(line, c, p1);
  double cost = kNoSplitCost;
  if (c1 && c2) {
    cost = ratio(p0, *c1, split) + ratio(split, *c2, p1);
    if (!std::isfinite(cost)) cost = kNoSplitCost;
  }
  return {split, cost, c1.has_value() || c2.has_value()};
}

}  // namespace

// The reference points into the vector, so a later append may invalidate it.
OutlineSplineNode& OutlineSpline::append(ZptVec2f point)
{
  mNodes.push_back({point, point, false});
  return mNodes.back();
}

double OutlineSpline::flatnessRatio(ZptVec2f start, ZptVec2f control, ZptVec2f end)
{
  return ratio(toPoint(start), toPoint(control), toPoint(end));
}

bool OutlineSpline::splitPoint(ZptVec2f start, ZptVec2f control, ZptVec2f end, ZptVec2f* split)
{
  Point p0 = toPoint(start);
  Point c = toPoint(control);
  Point p1 = toPoint(end);
  // A control on the chord line, or coinciding ends, gives ratio 0, so such a piece stays
  // straight. *split is written only when the answer is true.
  if (ratio(p0, c, p1) < kSplitThreshold) return false;
  Trial best{};
  for (int k = 1; k <= 5; ++k) {
    Trial trial = trySplit(p0, c, p1, k / 6.0);
    // The strict comparison keeps the smaller t on a tie.
    if (k == 1 || trial.cost < best.cost) best = trial;
  }
  if (!best.anyControl) return false;
  *split = ZptVec2f(static_cast<float>(best.split.x), static_cast<float>(best.split.y));
  return true;
}

std::vector<ZptVec2f> OutlineSpline::sample() const
{
  std::vector<ZptVec2f> points;
  points.reserve(mNodes.size() * 2);
  for (size_t i = 0; i < mNodes.size(); ++i) {
    OutlineSplineNode const& node = mNodes[i];
    if (points.empty() || !(points.back() == node.point))
      points.push_back(node.point);
    if (!node.curved) continue;
    // An open spline's last node has no next piece, so its curved flag adds nothing; a closed one
    // wraps to the first node.
    OutlineSplineNode const* next = nullptr;
    if (i + 1 < mNodes.size())
      next = &mNodes[i + 1];
    else if (mClosed)
      next = &mNodes.front();
    ZptVec2f split;
    if (next && splitPoint(node.point, node.control, next->point, &split)) {
      points.push_back(node.point);
      points.push_back(split);
    }
  }
  return points;
}

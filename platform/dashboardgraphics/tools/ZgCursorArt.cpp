// Draws the engine's navigation cursors: 32x32 pictures in two inks (white bodies with a
// black edge, black marks) on a transparent ground, so each is a core X cursor as it is.
// Writes one PNG per cursor and cursors.txt (resource number, hot spot, file), the list the
// engine library's resource table is built from. Run by hand when the drawing changes:
//   cursor_art <folder>
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Builds each picture from Shapes, yes-or-no tests on a point in pixel units with y running down,
// so parts are joined by asking each in turn. cursors() pairs a white body with black marks, a hot
// spot and a resource number. main() walks that table in order and has write() sample both shapes
// at the pixel centres and save the PNG. A cursor's line goes into the list only after its PNG has
// been written, so a failure leaves no entry for a missing picture.
constexpr int kSize = 32;
constexpr double kPi = 3.14159265358979;

using Shape = std::function<bool(double x, double y)>;

double segmentDistance(double x, double y, double x0, double y0, double x1, double y1)
{
  const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
  // Position of the nearest point along the segment, 0 at its start and 1 at its end. A segment of
  // no length takes 0, which makes the result the plain distance to that point and avoids dividing
  // by zero.
  double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
  // Without the clamp the segment would act as an endless line; with it, points beyond an end
  // measure to that end, which gives capsule() its round caps.
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  const double px = x0 + t * dx - x, py = y0 + t * dy - y;
  return std::sqrt(px * px + py * py);
}

Shape capsule(double x0, double y0, double x1, double y1, double r)
{
  // Captured by value, as the parameters are gone by the time the Shape is called.
  return [=](double x, double y) { return segmentDistance(x, y, x0, y0, x1, y1) <= r; };
}

Shape disc(double cx, double cy, double r)
{
  return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape ellipse(double cx, double cy, double rx, double ry)
{
  return [=](double x, double y) { return (x - cx) * (x - cx) / (rx * rx) + (y - cy) * (y - cy) / (ry * ry) <= 1; };
}

// A ring between radii r0 and r1, from angle a0 to a1 (degrees, clockwise from east).
Shape arc(double cx, double cy, double r0, double r1, double a0, double a1)
{
  return [=](double x, double y) {
    const double d = std::hypot(x - cx, y - cy);
    if (d < r0 || d > r1) return false;
    // atan2 gives -180 to 180, and the loop below only raises the angle, so a0 must not lie under
    // -180. For the arc from -25 to 255, a point at -170 becomes 190 and is inside, while one
    // straight up at -90 becomes 270 and falls in the gap.
    double a = std::atan2(y - cy, x - cx) * 180 / kPi;
    while (a < a0) a += 360;
    return a <= a1;
  };
}

Shape polygon(std::vector<std::pair<double, double>> points)
{
  return [points](double x, double y) {
    bool in = false;
    // Even-odd rule: each edge crossed to the right of the point flips the answer. Starting j at
    // the last point includes the closing edge, so the first point need not be repeated.
    for (size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
      const auto [xi, yi] = points[i];
      const auto [xj, yj] = points[j];
      // The first test holds only when the edge's ends lie on different sides of y, so yj - yi
      // cannot be zero in the division after it.
      if ((yi > y) != (yj > y) && x < (xj - xi) * (y - yi) / (yj - yi) + xi) in = !in;
    }
    return in;
  };
}

// An arrow from (x0, y0) to its point at (x1, y1).
Shape arrow(double x0, double y0, double x1, double y1, double shaft = 1.5, double head = 5)
{
  // The two ends must differ, since the direction is divided by the length.
  const double len = std::hypot(x1 - x0, y1 - y0), ux = (x1 - x0) / len, uy = (y1 - y0) / len;
  // The centre of the head's base, 1.2 heads behind the point. For the arrow from (15.5, 14) to
  // (15.5, 2) it is (15.5, 8), and the head's corners are (20.5, 8) and (10.5, 8).
  const double bx = x1 - ux * head * 1.2, by = y1 - uy * head * 1.2;
  Shape body = capsule(x0, y0, bx, by, shaft);
  Shape tip = polygon({{x1, y1}, {bx - uy * head, by + ux * head}, {bx + uy * head, by - ux * head}});
  return [=](double x, double y) { return body(x, y) || tip(x, y); };
}

Shape any(std::vector<Shape> parts)
{
  // A union, so the order of the parts does not change the picture; an empty list draws nothing.
  return [parts](double x, double y) {
    for (const Shape& part : parts)
      if (part(x, y)) return true;
    return false;
  };
}

struct Cursor {
  int id;
  const char* name;
  // The pixel, counted from the top left, that the cursor points with; it goes to the list as it
  // is and must be moved along with the drawing.
  int hotX, hotY;
  Shape body;   // white, edged in black
  Shape marks;  // black, inside or outside the body
};

// A hand with the index finger up, its tip at (tx, ty).
Shape pointingHand(double tx, double ty)
{
  // The finger's cap starts at ty + 2 - 2.2, so the first white row is ty itself, with the black
  // edge one row above. Passing the cursor's hot spot as (tx, ty) therefore puts it on the
  // fingertip.
  return any({capsule(tx, ty + 2, tx, ty + 12, 2.2),                           // index finger
              capsule(tx + 4.5, ty + 10, tx + 4.5, ty + 14, 2.2),              // folded fingers
              capsule(tx + 9, ty + 11, tx + 9, ty + 15, 2.2),
              capsule(tx + 13, ty + 12, tx + 13, ty + 15, 2.0),
              capsule(tx - 5, ty + 13, tx - 1, ty + 17, 2.0),                  // thumb
              polygon({{tx - 2, ty + 12}, {tx + 15, ty + 12}, {tx + 14, ty + 24}, {tx + 1, ty + 24}})});
}

// Needs the same (tx, ty) as the hand it is drawn on. At radius 0.4 and a whole tx, each crease
// catches the centres of a single pixel column.
Shape handCreases(double tx, double ty)
{
  return any({capsule(tx + 2.2, ty + 12, tx + 2.2, ty + 15, 0.4), capsule(tx + 6.7, ty + 12, tx + 6.7, ty + 15, 0.4),
              capsule(tx + 11.2, ty + 13, tx + 11.2, ty + 15, 0.4)});
}

// The seek badge: a small target at the lower right.
Shape seekBadgeBody() { return disc(25.5, 25.5, 6); }
Shape seekBadgeMarks()
{
  return any({arc(25.5, 25.5, 3, 4.2, 0, 360), disc(25.5, 25.5, 1.2)});
}

// Two shoe prints, the right one a step ahead: a sole and a heel each.
Shape footprints()
{
  return any({ellipse(10, 14, 3.8, 6), ellipse(10, 25, 3, 3.2), ellipse(21.5, 8, 3.8, 6), ellipse(21.5, 19, 3, 3.2)});
}

Shape tiltArrows()
{
  // The bar reaches from 13.9 to 17.1 and so covers the space between the two shafts, joining them
  // into one body.
  return any({arrow(15.5, 14, 15.5, 2), arrow(15.5, 17, 15.5, 29), capsule(8, 15.5, 23, 15.5, 1.6)});
}

Shape slideArrows()
{
  return any({arrow(15.5, 15.5, 15.5, 2), arrow(15.5, 15.5, 15.5, 29), arrow(15.5, 15.5, 2, 15.5),
              arrow(15.5, 15.5, 29, 15.5)});
}

// Nearly a circle, its head at the upper right turning back over the gap, round a dot
// that shows where it points.
Shape rotateArrow()
{
  // The head sits at -30 degrees on radius 10, the middle of the band from 8 to 12: its base
  // centre is about (24.2, 10.5).
  const double a = -30 * kPi / 180, ex = 15.5 + 10 * std::cos(a), ey = 15.5 + 10 * std::sin(a);
  // (tx, ty) is the direction along the circle against the clock, into the arc's gap, and (rx, ry)
  // the direction outwards. The point lands near (21.2, 5.3), and the base spans radii 4 to 16.
  const double tx = std::sin(a), ty = -std::cos(a), rx = std::cos(a), ry = std::sin(a);
  return any({arc(15.5, 15.5, 8, 12, -25, 255), disc(15.5, 15.5, 1.6),
              polygon({{ex + 6 * tx, ey + 6 * ty}, {ex + 6 * rx, ey + 6 * ry}, {ex - 6 * rx, ey - 6 * ry}})});
}

Shape openHand()
{
  return any({capsule(8, 8, 8, 17, 2.2), capsule(12.5, 5, 12.5, 16, 2.2), capsule(17, 5, 17, 16, 2.2),
              capsule(21.5, 8, 21.5, 17, 2.2), capsule(4, 16, 8, 22, 2.2),
              polygon({{6, 15}, {24, 15}, {22.5, 27}, {9, 27}})});
}

// The fingers of openHand() are 4.5 apart and 4.4 wide, too close for a gap to show at one sample
// a pixel; these black lines midway between them keep them apart.
Shape fingerGaps()
{
  return any({capsule(10.3, 6, 10.3, 15, 0.45), capsule(14.8, 4, 14.8, 15, 0.45), capsule(19.3, 6, 19.3, 15, 0.45)});
}

Shape magnifier()
{
  return any({disc(12.5, 12.5, 9.5), capsule(19, 19, 28, 28, 3)});
}

std::vector<Cursor> cursors()
{
  const Shape none = [](double, double) { return false; };
  auto withSeek = [](Shape body) { return any({body, seekBadgeBody()}); };
  auto seekMarks = [](Shape marks) { return any({marks, seekBadgeMarks()}); };
  const Shape lens = any({disc(12.5, 12.5, 6.5)});
  // Shares the centre (12.5, 12.5) with magnifier(), whose white disc reaches 9.5, so the black
  // rim has white on both sides.
  auto lensRim = [](double x, double y) {
    const double d = std::hypot(x - 12.5, y - 12.5);
    return d > 6.5 && d <= 7.6;
  };
  const Shape zoomMarks = any({lensRim, capsule(9, 12.5, 16, 12.5, 0.9), capsule(12.5, 9, 12.5, 16, 0.9)});
  // White underlay, wider than targetMarks: the cross arms catch three pixel columns or rows, of
  // which the marks blacken the middle one, so the cross shows on dark and light ground.
  const Shape target = any({arc(15.5, 15.5, 8, 11, 0, 360), capsule(15.5, 1.5, 15.5, 29.5, 1.2),
                            capsule(1.5, 15.5, 29.5, 15.5, 1.2)});
  const Shape targetMarks = any({arc(15.5, 15.5, 9, 10, 0, 360), capsule(15.5, 2.5, 15.5, 28.5, 0.4),
                                 capsule(2.5, 15.5, 28.5, 15.5, 0.4)});
  // Fixed coordinates round a fingertip at (12, 7); they do not follow pointingHand() when it is
  // moved.
  const Shape pressRays = any({capsule(5, 2, 7, 4, 0.6), capsule(19, 2, 17, 4, 0.6), capsule(3, 8, 6, 8, 0.6),
                               capsule(21, 8, 18, 8, 0.6)});
  const Shape globe = any({disc(25.5, 25.5, 6)});
  const Shape globeMarks = any({arc(25.5, 25.5, 4.2, 5, 0, 360), [](double x, double y) {
                                  // A meridian: stretching x by 2.2 turns the circle of radius 4.6
                                  // into an ellipse about 2.1 wide and 4.6 high from its centre.
                                  return std::fabs(std::hypot((x - 25.5) * 2.2, y - 25.5) - 4.6) < 0.7;
                                },
                                capsule(21, 25.5, 30, 25.5, 0.4)});
  // A hot spot of 15 or 12 names the pixel whose centre is 15.5 or 12.5, the middle the shapes are
  // drawn round.
  return {
      {237, "walk", 15, 15, footprints(), none},
      {239, "tilt", 15, 15, tiltArrows(), none},
      {243, "slide", 15, 15, slideArrows(), none},
      {241, "rotate", 15, 15, rotateArrow(), none},
      {240, "pan", 15, 15, openHand(), fingerGaps()},
      {245, "zoom", 12, 12, magnifier(), zoomMarks},
      {242, "seek", 15, 15, target, targetMarks},
      {244, "sensor", 12, 4, pointingHand(12, 4), handCreases(12, 4)},
      {273, "sensor_pressed", 12, 7, pointingHand(12, 7), any({handCreases(12, 7), pressRays})},
      {260, "walk_seek", 15, 15, withSeek(footprints()), seekMarks(none)},
      {265, "tilt_seek", 15, 15, withSeek(tiltArrows()), seekMarks(none)},
      {272, "slide_seek", 15, 15, withSeek(slideArrows()), seekMarks(none)},
      {266, "pan_seek", 15, 15, withSeek(openHand()), seekMarks(fingerGaps())},
      {267, "rotate_seek", 15, 15, withSeek(rotateArrow()), seekMarks(none)},
      {274, "zoom_seek", 12, 12, withSeek(magnifier()), seekMarks(zoomMarks)},
      {292, "link", 9, 2, any({pointingHand(9, 2), globe}), any({handCreases(9, 2), globeMarks})},
  };
}

bool write(const std::string& path, const Cursor& cursor)
{
  // One sample per pixel at its centre: two inks, no blending.
  std::vector<uint8_t> inside(kSize * kSize);
  // The whole body is sampled first, because the edge test below looks at neighbours on later rows
  // too.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) inside[y * kSize + x] = cursor.body(x + 0.5, y + 0.5);
  std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x) {
      bool edge = false;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int nx = x + dx, ny = y + dy;
          // Diagonal neighbours count, so the edge has no holes at slanted outlines. Neighbours
          // off the picture are skipped, and a body touching the border has no edge there.
          if (nx >= 0 && ny >= 0 && nx < kSize && ny < kSize && inside[ny * kSize + nx]) edge = true;
        }
      uint8_t* p = &rgba[(y * kSize + x) * 4];
      const bool in = inside[y * kSize + x];
      const bool mark = cursor.marks(x + 0.5, y + 0.5);
      if (!in && !edge && !mark) continue;
      // White needs the body without a mark; the edge and the marks, also those outside the body,
      // become black.
      const uint8_t ink = in && !mark ? 255 : 0;
      p[0] = p[1] = p[2] = ink;
      p[3] = 255;
    }
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = kSize;
  image.height = kSize;
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are packed without padding; it returns 0 on
  // failure.
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: cursor_art <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  std::ofstream list(folder + "/cursors.txt");
  list << "# resource number, hot spot x and y, picture\n";
  for (const Cursor& cursor : cursors()) {
    const std::string file = std::string("cursor_") + cursor.name + ".png";
    // The first failure ends the run; the pictures written before it stay in the folder.
    if (!write(folder + "/" + file, cursor)) {
      std::fprintf(stderr, "cursor_art: cannot write %s\n", file.c_str());
      return 1;
    }
    list << cursor.id << " " << cursor.hotX << " " << cursor.hotY << " " << file << "\n";
  }
  return list.good() ? 0 : 1;
}

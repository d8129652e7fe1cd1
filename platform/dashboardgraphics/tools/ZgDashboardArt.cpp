// Draws the dashboard's medium artwork and writes it where the graphics libraries take it
// from: the sprite sheet (and its form on the fixed 256-colour palette), the mask sheet
// and the four position tables as text. Run by hand when the drawing changes:
//   dashboard_art <folder>
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Lays the 36 records out as the rows of one sheet and draws their frames side by side. main()
// first adds up the sizes in kPlaces to fix the sheet, then draws each frame that exists through a
// Cell, which confines the drawing to its own rectangle. Buttons go to the sprite and mask sheets
// at the same spot, and the spot is noted in the position tables along the way. The pictures and
// tables are written at the end, so the tables describe exactly what was drawn.
constexpr int kButtons = 36;
constexpr int kFrames = 12;
// Marks a frame that has no place in a sheet. Each half reads as -32768 when taken as a signed
// 16-bit number, which no real position can be.
constexpr uint32_t kMissing = 0x80008000u;

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;  // 0xRRGGBB
  Image(int w, int h, uint32_t fill) : width(w), height(h), pixels(static_cast<size_t>(w) * h, fill) {}
  void put(int x, int y, uint32_t c)
  {
    // Pixels outside are dropped silently, whereas get() below does no check and needs a position
    // inside the image.
    if (x >= 0 && y >= 0 && x < width && y < height) pixels[static_cast<size_t>(y) * width + x] = c;
  }
  uint32_t get(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The components must be 0 to 255: a larger or negative one would spill into its neighbours.
uint32_t rgb(int r, int g, int b) { return static_cast<uint32_t>(r << 16 | g << 8 | b); }

// Blends channel by channel, a at t = 0 and b at t = 1. t must stay within that range, as the
// result is not clamped. Passing 0 for b darkens: mix of (176, 190, 204) at 0.2 gives (141, 152,
// 163).
uint32_t mix(uint32_t a, uint32_t b, double t)
{
  auto channel = [&](int shift) {
    const double x = ((a >> shift) & 0xff) * (1 - t) + ((b >> shift) & 0xff) * t;
    return static_cast<uint32_t>(std::lround(x)) << shift;
  };
  return channel(16) | channel(8) | channel(0);
}

// A cell of the sheets: draws relative to its corner.
struct Cell {
  // A reference, so the image must outlive the cell; several cells draw into one sheet.
  Image& image;
  int ox, oy, w, h;
  void put(int x, int y, uint32_t c)
  {
    // Clips to the cell before the image does, so a picture that overshoots cannot reach the next
    // frame or the pixel between frames.
    if (x >= 0 && y >= 0 && x < w && y < h) image.put(ox + x, oy + y, c);
  }
  void fill(int x0, int y0, int x1, int y1, uint32_t c)
  {
    // The end coordinates are exclusive: from 11 to 19 fills eight pixels.
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) put(x, y, c);
  }
  // Tests only the four corner squares, against a circle of radius r. With r = 4, (0, 0) gives 16
  // + 16 = 32 > 16 and is outside, while (1, 2) gives 9 + 4 = 13 and is inside. Positions beyond
  // the cell's straight sides still answer true, so callers must test those sides themselves.
  bool inRounded(int x, int y, int r) const
  {
    auto corner = [&](int cx, int cy) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
    if (x < r && y < r) return corner(r, r);
    if (x >= w - r && y < r) return corner(w - r - 1, r);
    if (x < r && y >= h - r) return corner(r, h - r - 1);
    if (x >= w - r && y >= h - r) return corner(w - r - 1, h - r - 1);
    return true;
  }
  void line(double x0, double y0, double x1, double y1, uint32_t c, double thick = 1.6)
  {
    const int minX = static_cast<int>(std::floor(std::min(x0, x1) - thick)), maxX = static_cast<int>(std::ceil(std::max(x0, x1) + thick));
    const int minY = static_cast<int>(std::floor(std::min(y0, y1) - thick)), maxY = static_cast<int>(std::ceil(std::max(y0, y1) + thick));
    const double dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = minY; y <= maxY; ++y)
      for (int x = minX; x <= maxX; ++x) {
        // The nearest point of the line, held between its ends by the clamp; this rounds the ends
        // and turns a line of no length into a dot.
        double t = len2 > 0 ? ((x - x0) * dx + (y - y0) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double px = x0 + t * dx - x, py = y0 + t * dy - y;
        // thick is the full width, hence the quarter of its square. Distances are taken from whole
        // pixel coordinates: a vertical line at x = 12 with width 1.6 covers column 12 alone, with
        // width 2 columns 11 to 13.
        if (px * px + py * py <= thick * thick / 4) put(x, y, c);
      }
  }
  void disc(double cx, double cy, double r, uint32_t c)
  {
    for (int y = static_cast<int>(cy - r - 1); y <= cy + r + 1; ++y)
      for (int x = static_cast<int>(cx - r - 1); x <= cx + r + 1; ++x)
        if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r) put(x, y, c);
  }
  // A ring, less the arc between the angles gapFrom and gapTo (radians, y down).
  void ring(double cx, double cy, double r, uint32_t c, double thick = 1.6, double gapFrom = 0, double gapTo = 0)
  {
    for (int y = static_cast<int>(cy - r - 2); y <= cy + r + 2; ++y)
      for (int x = static_cast<int>(cx - r - 2); x <= cx + r + 2; ++x) {
        const double d = std::sqrt((x - cx) * (x - cx) + (y - cy) * (y - cy));
        const double a = std::atan2(y - cy, x - cx);
        // By default both angles are 0 and there is no gap. atan2 runs from -pi to pi and is not
        // wrapped here, so a gap must lie inside that range and cannot run across the left side.
        if (gapTo > gapFrom && a >= gapFrom && a <= gapTo) continue;
        if (std::fabs(d - r) <= thick / 2) put(x, y, c);
      }
  }
  void triangle(double ax, double ay, double bx, double by, double cx, double cy, uint32_t c)
  {
    // The sign tells on which side of the line from p to q the point lies.
    auto side = [](double px, double py, double qx, double qy, double x, double y) {
      return (qx - px) * (y - py) - (qy - py) * (x - px);
    };
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const double fx = x + 0.5, fy = y + 0.5;
        const double s1 = side(ax, ay, bx, by, fx, fy), s2 = side(bx, by, cx, cy, fx, fy), s3 = side(cx, cy, ax, ay, fx, fy);
        // Accepting both signs lets callers give the corners in either direction, which the
        // mirrored arrows below rely on. Points exactly on an edge count as inside.
        if ((s1 >= 0 && s2 >= 0 && s3 >= 0) || (s1 <= 0 && s2 <= 0 && s3 <= 0)) put(x, y, c);
      }
  }
};

// Where each record sits: size and position entry (top, offset) of the medium class.
struct Place {
  // Width and height also set the record's cell in the sheets; top and offset only go to the
  // position table. The index in kPlaces is the record number that drawIcon(), drawBackground()
  // and main() switch on, so the order must not change alone.
  int width, height, top, offset;
};

// Offsets follow each record's anchor: the centre group's from the centre origin, Seek's
// to the left of it, the viewpoint group's and the small controls' from the left edge, the
// right group's from the right edge.
const std::array<Place, kButtons> kPlaces = {{
    {24, 15, 2, 4},     // 0 Gravity
    {24, 15, 19, 4},    // 1 Float
    {30, 32, 2, 30},    // 2 Go
    {30, 32, 2, 62},    // 3 Slide
    {30, 32, 2, 94},    // 4 Tilt
    {30, 32, 2, 30},    // 5 Rotate
    {30, 32, 2, 62},    // 6 Pan
    {30, 32, 2, 94},    // 7 Zoom
    {18, 32, 2, 126},   // 8 Change Controls (to examining)
    {18, 32, 2, 126},   // 9 Change Controls (to moving)
    {22, 32, 2, 146},   // 10 Undo
    {22, 32, 2, 170},   // 11 Redo
    {28, 32, 2, 44},    // 12 Seek
    {80, 20, 8, 18},    // 13 viewpoint text
    {16, 20, 8, 100},   // 14 viewpoint list
    {16, 20, 8, 118},   // 15 previous
    {16, 20, 8, 136},   // 16 next
    {30, 32, 2, 196},   // 17 Straighten
    {22, 32, 2, 96},    // 18 Preferences
    {22, 32, 2, 72},    // 19 Help
    {44, 32, 2, 48},    // 20 logo
    {12, 16, 10, 0},    // 21 error, left half
    {12, 16, 10, 0},    // 22 error, right half
    {12, 16, 10, 0},    // 23 warning, left half
    {12, 16, 10, 0},    // 24 warning, right half
    {8, 8, 27, 2},      // 25 animation
    {14, 5, 1, 2},      // 26 minimize / restore
    {12, 10, 24, 2},    // 27 show names
    {12, 10, 38, 2},    // 28 hide names
    {12, 10, 38, 16},   // 29 show descriptions
    {12, 12, 52, 2},    // 30 hide descriptions
    {232, 36, 0, 0},    // 31 centre background
    {100, 36, 0, 100},  // 32 right background
    {8, 36, 0, 0},      // 33 button row tile
    {8, 14, 0, 0},      // 34 name row tile
    {8, 16, 0, 0},      // 35 description row tile
}};

// Must not be 0: drawButton() reads 0 as empty ground when it makes the mask of a sign, and the
// warning's mark is drawn in this colour.
const uint32_t kInk = rgb(24, 32, 44);

// The face colours of a frame.
struct Look {
  // face fills the button, edge is its outline and ink colours the picture on it.
  uint32_t face, edge, ink;
  int shift;  // pressed frames draw the picture a pixel lower
};

// Frames 0 to 5 alternate between the selected and the normal colours: plain, then lightened, then
// darkened and moved down. Frames 9 to 11 repeat those three steps in orange, and 7 and 8 have
// muted inks. Frame 6 falls to the default, but drawButton() returns before using it.
Look lookOf(int frame)
{
  const uint32_t normal = rgb(176, 190, 204), selected = rgb(92, 142, 206), special = rgb(232, 150, 60);
  switch (frame) {
  case 0: return {selected, rgb(40, 70, 120), rgb(255, 255, 255), 0};
  case 1: return {normal, rgb(90, 104, 120), kInk, 0};
  case 2: return {mix(selected, rgb(255, 255, 255), 0.3), rgb(40, 70, 120), rgb(255, 255, 255), 0};
  case 3: return {mix(normal, rgb(255, 255, 255), 0.45), rgb(90, 104, 120), kInk, 0};
  case 4: return {mix(selected, 0, 0.25), rgb(30, 50, 90), rgb(255, 255, 255), 1};
  case 5: return {mix(normal, 0, 0.2), rgb(70, 80, 96), kInk, 1};
  case 7: return {rgb(150, 164, 184), rgb(110, 118, 128), rgb(210, 214, 220), 0};
  case 8: return {rgb(168, 172, 178), rgb(130, 134, 140), rgb(128, 132, 138), 0};
  case 9: return {special, rgb(140, 80, 20), rgb(255, 255, 255), 0};
  case 10: return {mix(special, rgb(255, 255, 255), 0.3), rgb(140, 80, 20), rgb(255, 255, 255), 0};
  case 11: return {mix(special, 0, 0.25), rgb(110, 60, 10), rgb(255, 255, 255), 1};
  default: return {normal, rgb(90, 104, 120), kInk, 0};
  }
}

// The picture on a button, centred in its cell.
void drawIcon(Cell& c, int id, uint32_t ink, int shift)
{
  // Halves are kept: a cell 15 high has its middle at 7.5. The coordinates in the cases below are
  // relative to this middle, so shift moves the whole picture unless a case sets its own position.
  const double cx = c.w / 2.0, cy = c.h / 2.0 + shift;
  switch (id) {
  case 0:  // gravity: an arrow onto the ground
    c.line(cx, cy - 5, cx, cy + 2, ink);
    c.triangle(cx - 3.5, cy + 1, cx + 3.5, cy + 1, cx, cy + 4.5, ink);
    c.line(cx - 7, cy + 5.5, cx + 7, cy + 5.5, ink);
    break;
  case 1:  // float: an arrow away from it
    c.line(cx, cy - 2, cx, cy + 4, ink);
    c.triangle(cx - 3.5, cy - 1, cx + 3.5, cy - 1, cx, cy - 5, ink);
    c.line(cx - 7, cy + 5.5, cx + 7, cy + 5.5, ink);
    break;
  case 2:  // go: forward and turn
    c.line(cx, cy + 8, cx, cy - 3, ink, 2.2);
    c.triangle(cx - 6, cy - 2, cx + 6, cy - 2, cx, cy - 9, ink);
    break;
  case 3:  // slide: four ways
    c.line(cx - 8, cy, cx + 8, cy, ink);
    c.line(cx, cy - 8, cx, cy + 8, ink);
    c.triangle(cx - 10, cy, cx - 6, cy - 3, cx - 6, cy + 3, ink);
    c.triangle(cx + 10, cy, cx + 6, cy - 3, cx + 6, cy + 3, ink);
    c.triangle(cx, cy - 10, cx - 3, cy - 6, cx + 3, cy - 6, ink);
    c.triangle(cx, cy + 10, cx - 3, cy + 6, cx + 3, cy + 6, ink);
    break;
  case 4:  // tilt: an eye looking up and down
    c.ring(cx, cy, 5, ink);
    c.disc(cx, cy, 2, ink);
    c.triangle(cx, cy - 11, cx - 3, cy - 7, cx + 3, cy - 7, ink);
    c.triangle(cx, cy + 11, cx - 3, cy + 7, cx + 3, cy + 7, ink);
    break;
  case 5:  // rotate: a circling arrow
    // With y down, -pi/2 is up and 0 is right, so the upper right quarter is left open. The head
    // at the top end points right into it, giving a clockwise turn.
    c.ring(cx, cy, 7, ink, 2, -1.5708, 0);
    c.triangle(cx + 1, cy - 10, cx + 1, cy - 4, cx + 6, cy - 7, ink);
    break;
  case 6:  // pan: a box with arrows
    // fill() takes whole pixels and excludes its ends, so this is a box of 8 by 8.
    c.fill(static_cast<int>(cx) - 4, static_cast<int>(cy) - 4, static_cast<int>(cx) + 4, static_cast<int>(cy) + 4, ink);
    c.triangle(cx - 11, cy, cx - 7, cy - 3, cx - 7, cy + 3, ink);
    c.triangle(cx + 11, cy, cx + 7, cy - 3, cx + 7, cy + 3, ink);
    c.triangle(cx, cy - 11, cx - 3, cy - 7, cx + 3, cy - 7, ink);
    c.triangle(cx, cy + 11, cx - 3, cy + 7, cx + 3, cy + 7, ink);
    break;
  case 7:  // zoom: a box near and far
    c.fill(static_cast<int>(cx) - 6, static_cast<int>(cy) - 2, static_cast<int>(cx) + 2, static_cast<int>(cy) + 6, ink);
    c.line(cx - 2, cy - 8, cx + 8, cy - 8, ink);
    c.line(cx + 8, cy - 8, cx + 8, cy + 2, ink);
    break;
  case 8:  // change to examining: a small cube
  case 9:  // change to moving: footsteps
    if (id == 8) {
      c.ring(cx, cy, 5, ink);
      c.disc(cx, cy, 2, ink);
    } else {
      c.disc(cx - 2, cy - 4, 2.5, ink);
      c.disc(cx + 2, cy + 4, 2.5, ink);
    }
    break;
  case 10:  // undo: back
  case 11: {  // redo: forward
    // Mirrors one drawing about the middle: with cx = 11 the point is at x = 3 for undo and at 19
    // for redo.
    const double d = id == 10 ? -1 : 1;
    c.line(cx - 6 * d, cy + 2, cx + 3 * d, cy + 2, ink, 2);
    c.triangle(cx + 8 * d, cy + 2, cx + 3 * d, cy - 3, cx + 3 * d, cy + 7, ink);
    break;
  }
  case 12:  // seek: a target
    c.ring(cx, cy, 8, ink);
    c.ring(cx, cy, 4, ink);
    c.disc(cx, cy, 1.5, ink);
    break;
  case 13: break;
  case 14:  // list: lines
    for (int i = -1; i <= 1; ++i) c.line(cx - 4, cy + 4 * i, cx + 4, cy + 4 * i, ink, 1.4);
    break;
  case 15: c.triangle(cx + 3, cy - 5, cx + 3, cy + 5, cx - 4, cy, ink); break;
  case 16: c.triangle(cx - 3, cy - 5, cx - 3, cy + 5, cx + 4, cy, ink); break;
  case 17:  // straighten: a level
    c.line(cx - 10, cy + 3, cx + 10, cy + 3, ink, 2);
    c.ring(cx, cy - 3, 3, ink, 1.4);
    break;
  case 18:  // preferences: a dial with ticks
    c.ring(cx, cy, 6, ink, 2);
    // Eight ticks, 45 degrees apart; they start at radius 7, where the dial's ring of radius 6 and
    // width 2 ends, so they touch it.
    for (int i = 0; i < 8; ++i) {
      const double a = i * 3.14159265 / 4;
      c.line(cx + 7 * std::cos(a), cy + 7 * std::sin(a), cx + 9.5 * std::cos(a), cy + 9.5 * std::sin(a), ink, 2);
    }
    break;
  case 19:  // help: a question mark
    // The gap runs from a little right of straight down to the left side, leaving the hook open at
    // the lower left. 3.1416 is just above pi, so points exactly to the left fall in the gap too.
    c.ring(cx, cy - 4, 4, ink, 2, 1.2, 3.1416);
    c.line(cx + 1, cy, cx, cy + 3, ink, 2);
    c.disc(cx, cy + 7, 1.4, ink);
    break;
  case 20:  // the logo: a block letter H
    c.line(cx - 8, cy - 8, cx - 8, cy + 8, ink, 3);
    c.line(cx + 8, cy - 8, cx + 8, cy + 8, ink, 3);
    c.line(cx - 8, cy, cx + 8, cy, ink, 3);
    break;
  case 21:
  // Both halves get the same picture, in colours of its own; ink and shift's usual meaning for a
  // button play no part, as drawButton() passes 0 for both.
  case 22: {  // error: a red disc on each side of the centre group
    c.disc(cx, cy, 5.5, rgb(200, 30, 30));
    c.line(cx - 2.5, cy - 2.5, cx + 2.5, cy + 2.5, rgb(255, 255, 255), 1.6);
    c.line(cx + 2.5, cy - 2.5, cx - 2.5, cy + 2.5, rgb(255, 255, 255), 1.6);
    break;
  }
  case 23:
  case 24: {  // warning: a yellow triangle on each side
    c.triangle(cx, cy - 6, cx - 6, cy + 5, cx + 6, cy + 5, rgb(236, 196, 40));
    c.line(cx, cy - 2.5, cx, cy + 1.5, kInk, 1.5);
    c.disc(cx, cy + 3.5, 0.8, kInk);
    break;
  }
  case 25: c.disc(cx, cy, 3, ink); break;
  // Takes its ends from the cell, not the middle, leaving a margin of two pixels on each side.
  case 26: c.line(2, cy, c.w - 2, cy, ink, 1.4); break;
  case 27:
  case 29: c.triangle(cx - 3, cy - 2, cx + 3, cy - 2, cx, cy + 2.5, ink); break;
  case 28:
  case 30: c.triangle(cx - 3, cy + 2, cx + 3, cy + 2, cx, cy - 2.5, ink); break;
  default: break;
  }
}

// Both cells must have the same size, as each pixel is handled at the same coordinates in both. In
// the mask, white stands for pixels that belong to the picture and black for those outside it.
void drawButton(Cell& sprite, Cell& mask, int id, int frame)
{
  const Look look = lookOf(frame);
  const bool indicator = id >= 21 && id <= 24;
  if (frame == 6) {
    // The empty place of Gravity and Float while examining: the row's own colour.
    for (int y = 0; y < sprite.h; ++y)
      for (int x = 0; x < sprite.w; ++x) sprite.put(x, y, mix(rgb(200, 208, 216), rgb(178, 188, 198), y / 36.0));
    mask.fill(0, 0, mask.w, mask.h, rgb(255, 255, 255));
    return;
  }
  if (indicator) {
    // Frames 1 and 3 blink: 3 shows the sign faded.
    sprite.fill(0, 0, sprite.w, sprite.h, 0);
    drawIcon(sprite, id, 0, 0);
    Image& image = sprite.image;
    for (int y = 0; y < sprite.h; ++y)
      for (int x = 0; x < sprite.w; ++x) {
        const uint32_t p = image.get(sprite.ox + x, sprite.oy + y);
        mask.put(x, y, p ? rgb(255, 255, 255) : 0);
        // The mask is taken before fading and from the unfaded colour, so it is the same in both
        // blink frames. The red (200, 30, 30) becomes (230, 154, 154).
        if (frame == 3 && p) sprite.put(x, y, mix(p, rgb(255, 255, 255), 0.55));
      }
    return;
  }
  // Small controls get tighter corners: the cell of 24 by 15 takes 4, the one of 14 by 5 takes 2.
  const int radius = std::min(sprite.w, sprite.h) >= 14 ? 4 : 2;
  for (int y = 0; y < sprite.h; ++y)
    for (int x = 0; x < sprite.w; ++x) {
      if (!sprite.inRounded(x, y, radius)) {
        sprite.put(x, y, 0);
        mask.put(x, y, 0);
        continue;
      }
      mask.put(x, y, rgb(255, 255, 255));
      // An outline pixel has a neighbour cut off by a rounded corner or lies on the cell's border.
      // The border is tested separately because inRounded() answers true beyond the straight
      // sides.
      const bool edge = !sprite.inRounded(x - 1, y, radius) || !sprite.inRounded(x + 1, y, radius) ||
                        !sprite.inRounded(x, y - 1, radius) || !sprite.inRounded(x, y + 1, radius) || x == 0 ||
                        y == 0 || x == sprite.w - 1 || y == sprite.h - 1;
      // A raised button darkens towards the bottom, up to 18 percent; a pressed one is darkest at
      // the top, 12 percent, and clears downwards, so it looks sunk.
      const double shade = look.shift ? 0.12 * (1 - y / double(sprite.h)) : 0.18 * (y / double(sprite.h));
      sprite.put(x, y, edge ? look.edge : mix(look.face, 0, shade));
    }
  // Drawn last, over the face. The mask is already finished, so parts of a picture reaching into
  // the cut corners would not be in it.
  drawIcon(sprite, id, look.ink, look.shift);
}

// For records 31 to 35 only. The tiles 33 to 35 depend on y alone, so copies set side by side show
// no seam, while 31 and 32 have a border and are not meant to repeat that way.
void drawBackground(Cell& c, int id)
{
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      uint32_t p;
      switch (id) {
      case 31:
      case 32: {
        const bool border = x == 0 || x == c.w - 1 || y == 0 || y == c.h - 1;
        p = border ? rgb(120, 134, 150) : mix(rgb(222, 228, 234), rgb(190, 200, 210), y / double(c.h));
        break;
      }
      case 33: p = mix(rgb(200, 208, 216), rgb(178, 188, 198), y / double(c.h)); break;
      case 34: p = y == 0 ? rgb(150, 160, 172) : rgb(226, 230, 236); break;
      default: p = y == 0 ? rgb(190, 198, 206) : rgb(242, 245, 247); break;
      }
      c.put(x, y, p);
    }
}

void drawTextField(Cell& c)
{
  for (int y = 0; y < c.h; ++y)
    for (int x = 0; x < c.w; ++x) {
      const bool border = x == 0 || x == c.w - 1 || y == 0 || y == c.h - 1;
      // A flat field without shading or picture, the same for each frame main() draws.
      c.put(x, y, border ? rgb(96, 110, 126) : rgb(239, 247, 247));
    }
}

bool writePng(const std::string& path, const Image& image)
{
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  out.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> bytes;
  bytes.reserve(image.pixels.size() * 3);
  // Repacked as three bytes in the order red, green, blue, as PNG_FORMAT_RGB expects; the pixels
  // themselves are 32-bit numbers.
  for (uint32_t p : image.pixels) {
    bytes.push_back(static_cast<uint8_t>(p >> 16));
    bytes.push_back(static_cast<uint8_t>(p >> 8));
    bytes.push_back(static_cast<uint8_t>(p));
  }
  return png_image_write_to_file(&out, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

// The dashboard's fixed palette of 8-bit screens.
std::array<uint32_t, 256> fixedPalette()
{
  static constexpr int level8[] = {0, 36, 73, 109, 146, 182, 219, 255};
  static constexpr int level4[] = {0, 85, 170, 255};
  std::array<uint32_t, 256> p{};
  // The lowest three bits of the index choose red, the next three green and the top two blue.
  // Index 100 has red 4, green 4 and blue 1, which is (146, 146, 85).
  for (int i = 0; i < 256; ++i) p[static_cast<size_t>(i)] = rgb(level8[i % 8], level8[(i / 8) % 8], level4[i / 64]);
  const int fixed[][4] = {{4, 128, 0, 0},      {32, 0, 128, 0},      {36, 128, 128, 0},    {128, 0, 0, 128},
                          {132, 128, 0, 128},  {156, 128, 128, 128}, {160, 0, 128, 128},   {164, 128, 128, 128},
                          {165, 160, 160, 164}, {173, 192, 192, 192}, {174, 192, 192, 192}, {247, 255, 255, 255}};
  // Must follow the loop above, since these entries replace colours it has set; the first number
  // of each is the index.
  for (const auto& f : fixed) p[static_cast<size_t>(f[0])] = rgb(f[1], f[2], f[3]);
  return p;
}

// Maps each pixel to the nearest palette entry by squared distance in RGB, without dithering. The
// sheet's magenta has an exact match at index 199 and black at index 0, so the unused ground and
// the cut corners keep their colours.
bool writePalettePng(const std::string& path, const Image& image)
{
  const std::array<uint32_t, 256> palette = fixedPalette();
  std::vector<uint8_t> map(256 * 3);
  for (size_t i = 0; i < 256; ++i) {
    map[3 * i] = static_cast<uint8_t>(palette[i] >> 16);
    map[3 * i + 1] = static_cast<uint8_t>(palette[i] >> 8);
    map[3 * i + 2] = static_cast<uint8_t>(palette[i]);
  }
  std::vector<uint8_t> indices(image.pixels.size());
  for (size_t k = 0; k < image.pixels.size(); ++k) {
    const uint32_t p = image.pixels[k];
    int best = 0;
    long bestDistance = 1L << 40;
    for (int i = 0; i < 256; ++i) {
      const uint32_t q = palette[static_cast<size_t>(i)];
      const long dr = static_cast<long>((p >> 16) & 0xff) - ((q >> 16) & 0xff);
      const long dg = static_cast<long>((p >> 8) & 0xff) - ((q >> 8) & 0xff);
      const long db = static_cast<long>(p & 0xff) - (q & 0xff);
      const long distance = dr * dr + dg * dg + db * db;
      // Only a strictly smaller distance wins, so of equal entries the lowest index is taken:
      // white becomes 247, not 255.
      if (distance < bestDistance) {
        bestDistance = distance;
        best = i;
      }
    }
    indices[k] = static_cast<uint8_t>(best);
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(image.width);
  out.height = static_cast<png_uint_32>(image.height);
  // The image data are then one-byte indices, and the colour map passed last has three bytes an
  // entry, in the layout of map.
  out.format = PNG_FORMAT_RGB_COLORMAP;
  out.colormap_entries = 256;
  return png_image_write_to_file(&out, path.c_str(), 0, indices.data(), 0, map.data()) != 0;
}

}  // namespace

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::fprintf(stderr, "usage: dashboard_art <folder>\n");
    return 2;
  }
  const std::string folder = argv[1];
  // Each record one row of the sheets, its frames side by side with a pixel between.
  int sheetWidth = 0, sheetHeight = 0;
  std::array<int, kButtons> rowTop{};
  // The sheet cannot grow once made, so its size and the row tops are found before drawing. The
  // widest row is the viewpoint text with 12 * 81 = 972 pixels; it stays so wide although few of
  // its frames are drawn.
  for (int id = 0; id < kButtons; ++id) {
    rowTop[static_cast<size_t>(id)] = sheetHeight;
    const int frames = id >= 31 ? 1 : kFrames;
    sheetWidth = std::max(sheetWidth, frames * (kPlaces[static_cast<size_t>(id)].width + 1));
    sheetHeight += kPlaces[static_cast<size_t>(id)].height + 1;
  }
  Image sprite(sheetWidth, sheetHeight, rgb(255, 0, 255));
  Image mask(sheetWidth, sheetHeight, 0);
  // Starts with no frame present; only the frames drawn below are given a position, and the
  // skipped ones stay missing.
  std::vector<uint32_t> spritePos(kButtons * kFrames, kMissing), maskPos(kButtons * kFrames, kMissing);
  for (int id = 0; id < kButtons; ++id) {
    const Place& place = kPlaces[static_cast<size_t>(id)];
    for (int frame = 0; frame < kFrames; ++frame) {
      const bool background = id >= 31;
      const bool placeholder = frame == 6;
      if (background && frame != 0) continue;
      // Only Gravity and Float have the empty place; for the other buttons frame 6 stays missing.
      if (placeholder && id > 1) continue;
      if (id == 13 && frame != 0 && frame != 1 && frame != 3) continue;
      const int x = frame * (place.width + 1), y = rowTop[static_cast<size_t>(id)];
      Cell s{sprite, x, y, place.width, place.height};
      Cell m{mask, x, y, place.width, place.height};
      const size_t index = static_cast<size_t>(id * kFrames + frame);
      // Vertical in the upper half, horizontal in the lower, the order entry() prints. Record 1,
      // frame 2 lies at x = 2 * 25 = 50 and y = 16, and becomes the line "16 50".
      spritePos[index] = static_cast<uint32_t>(y) << 16 | static_cast<uint32_t>(x);
      if (background) {
        drawBackground(s, id);
      } else if (id == 13) {
        drawTextField(s);
      } else {
        drawButton(s, m, id, frame);
        // The same spot in both sheets. Backgrounds and the text field draw no mask and so keep
        // "none" in this table.
        maskPos[index] = spritePos[index];
      }
    }
  }
  // After a failed picture the later ones are not tried; the tables are still written, but the
  // exit code is 1.
  bool ok = writePng(folder + "/medium_sprite.png", sprite) && writePalettePng(folder + "/medium_sprite8.png", sprite) &&
            writePng(folder + "/medium_mask.png", mask);
  std::ofstream tables(folder + "/medium_tables.txt");
  tables << "# The medium class's tables: one entry a line, \"vertical horizontal\"; \"none\" for\n"
            "# a frame that does not exist (both halves 0x8000).\n";
  auto entry = [&](uint32_t value) {
    if (value == kMissing) {
      tables << "none\n";
      return;
    }
    tables << static_cast<int16_t>(value >> 16) << ' ' << static_cast<int16_t>(value & 0xffff) << '\n';
  };
  tables << "MEDIUMSPRITEPOS\n";
  // 36 * 12 = 432 lines, record by record with the frames in order, so a reader finds an entry by
  // record * 12 + frame.
  for (uint32_t v : spritePos) entry(v);
  tables << "MEDIUMMASKPOS\n";
  for (uint32_t v : maskPos) entry(v);
  tables << "MEDIUMSIZES\n";
  // Height comes before width, matching the vertical-first order of the other tables, though Place
  // holds them the other way round.
  for (const Place& p : kPlaces) tables << p.height << ' ' << p.width << '\n';
  tables << "MEDIUMPOSITIONS\n";
  for (const Place& p : kPlaces) tables << p.top << ' ' << p.offset << '\n';
  ok = ok && tables.good();
  return ok ? 0 : 1;
}

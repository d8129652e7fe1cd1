#pragma once

#include <algorithm>
#include <cstdint>

// An integer block: origin (x, y, z) and size (nx, ny, nz). The field order differs
// from the constructor's argument order; both are fixed by the plug-in interface.
template <class T>
struct pxlTile3D {
  T x, y, nx, ny, z, nz;

  pxlTile3D() = default;
  pxlTile3D(T x_, T y_, T z_, T nx_, T ny_, T nz_) : x(x_), y(y_), nx(nx_), ny(ny_), z(z_), nz(nz_) {}

  bool isEmpty() const { return nx < 1 || ny < 1 || nz < 1; }

  // Per axis: the larger origin, and the smaller end minus that origin, which may
  // come out zero or negative (empty). Ends are summed in 64 bits so that blocks
  // near the int limits do not wrap.
  pxlTile3D intersect(const pxlTile3D& o) const {
    pxlTile3D r;
    axis(x, nx, o.x, o.nx, r.x, r.nx);
    axis(y, ny, o.y, o.ny, r.y, r.ny);
    axis(z, nz, o.z, o.nz, r.z, r.nz);
    return r;
  }

  // Containment in x and y only.
  bool containsXY(const pxlTile3D& b) const {
    return x <= b.x && int64_t(b.x) + b.nx <= int64_t(x) + nx && y <= b.y && int64_t(b.y) + b.ny <= int64_t(y) + ny;
  }

  bool containsZ(const pxlTile3D& b) const { return z <= b.z && int64_t(b.z) + b.nz <= int64_t(z) + nz; }

  bool operator==(const pxlTile3D& o) const {
    return x == o.x && y == o.y && z == o.z && nx == o.nx && ny == o.ny && nz == o.nz;
  }

 private:
  static void axis(T a, T na, T b, T nb, T& origin, T& size) {
    origin = std::max(a, b);
    const int64_t end = std::min(int64_t(a) + na, int64_t(b) + nb);
    int64_t s = end - int64_t(origin);
    if (s < int64_t(-0x7fffffff)) s = -0x7fffffff;
    size = T(s);
  }
};

#pragma once

// A triple of integers (page borders and the like).
template <class T>
struct pxlXYZ {
  T x, y, z;
};

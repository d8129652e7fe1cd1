/*
 * Copies the path, keeping a null one distinct from an empty one.
 */
#include "HeldFileSource.h"

HeldFileSource::HeldFileSource(const char* path, const char* contentType)
    : hasPath_(path != nullptr),
      path_(path ? path : ""),
      url_(std::string("file:") + path_),
      type_(contentType) {}

#pragma once
// The render objects this library makes for a back-end's factory.
class KelObject;

// A new array (coordinates, normals, texture coordinates, colours) or picker with one
// reference for its type id; null for any other id or when memory runs out.
KelObject* kelCreateUtilityObject(int typeId);

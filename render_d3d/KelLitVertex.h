#pragma once
// The finished vertex the view hands to the device: eye-space position, lit colours and
// texture coordinates. It is the device's pre-lit vertex itself: color is the ARGB diffuse
// colour (alpha the material alpha), specular the ARGB specular light plus emissive colour
// with the vertex fog factor as its alpha.
#include "ZxDirectXTypes.h"

using KelLitVertex = D3DLVERTEX;

static_assert(sizeof(KelLitVertex) == 32);

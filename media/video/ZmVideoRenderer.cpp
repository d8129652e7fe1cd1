/*
 * Defines the abstract renderer's virtual destructor outside the class.
 */
#include "ZmVideoRenderer.h"

ZmVideoRenderer::~ZmVideoRenderer() = default;

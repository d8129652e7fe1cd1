/*
 * Gives the renderer base class its out-of-line virtual destructor.
 */
#include "ZmAudioRendererNode.h"

ZmAudioRendererNode::~ZmAudioRendererNode() = default;

#pragma once

#include "VbTime.h"

class ZpNode;
class ZpNodeData;
class ZpSceneManager;

// Steps of world time that a run drawing no frame on the way may leave out. After a step,
// the steps to come may each only send values that the next one overwrites: TimeSensors
// running on, their fractions into interpolators, the values into a Transform's translation
// or a Material's colour, nodes that keep nothing of an event but its value. When nothing
// else in the world hears a step (no Script, sound, movie or sensor besides TimeSensors, no
// authoring observer, a camera standing still; a walking avatar at rest with nothing that
// moves near it, ZpMovingGeometry), leaving those steps out and taking the one after them
// gives every field the value that taking them all gives it.
//
// Anything else keeps every step: a world is judged by the kinds of node it holds and the
// routes of its running TimeSensors, and whatever this does not know takes every step.
class ZpQuietSteps {
public:
  // On the transaction thread, after a step: the time before which further steps may be
  // left out; the step's own time when none may.
  static VbTime until(ZpSceneManager& scene);
  // Whether the routes out of source's node all leave field and reach only fields that keep
  // nothing but their last value, each heard from that one route, and so on down the routes
  // out of those. Transaction thread.
  static bool sendsOnlyOverwrites(ZpNodeData* source, int field);
  // Whether the world under root holds only nodes that hear no step but through their
  // routes: shapes, groups, bindables, lights, TimeSensors and interpolators.
  static bool holdsOnlyQuietNodes(ZpNode* root);
  // The name of node's built-in type; null for a PROTO instance or a node without one.
  static char const* typeOf(ZpNode* node);
  // After steps of world time were left out, the scene's clock set to the time of the last
  // of them: what keeps the time of its last step (the camera) goes on as if it had taken
  // them. Transaction thread.
  static void leftOut(ZpSceneManager& scene);
};

#pragma once

#include <cstdint>

#include "ZpRouteList.h"

class VbTime;
class ZpField;
class ZpNodeData;
class ZpRoute;
class ZpRouteIn;
class ZpRouteList;
class ZpRouteOut;
class ZpSceneManager;

// The push-mark, pull-value event model. A push walks a field's outgoing routes depth
// first and marks each destination as fed by its route, asking the destination node to
// accept; no value is copied. A read pulls the value from the source of the route that
// fired last. Runs on the transaction thread only.
class ZpEventCascade {
public:
  // Sends field index's event along its outgoing routes. Callers set the field's
  // evaluate-from first.
  static void pushEvent(ZpRouteList* list, short index, ZpNodeData* data);
  // The same once the caller has found that list covers field index of data (not null):
  // every set field and every delivered event comes here, and most go nowhere, so the
  // tests for that are inline.
  static void pushListed(ZpRouteList* list, short index, ZpNodeData* data) {
    // Still being pushed higher up this cascade: this is what ends routing loops.
    if (list->isNotifying(index)) return;
    // Nobody listens: the common case of an eventOut nothing is routed from.
    if (!list->isObserved(index) && !list->getRouteOuts(index)) {
      passBy();
      return;
    }
    pushAlong(list, index, data);
  }
  // The field object holding the current value of field index of data (field is that
  // field's own object).
  static ZpField* pull(ZpField* field, ZpNodeData* data, short index);
  // Lets the source of a fired route bring its value up to date, recursively up the
  // chain of fired routes.
  static void evaluateRouteSource(ZpRouteIn* route);
  // evaluateRouteSource for a route-in of owner's list.
  static void evaluateRouteSource(ZpRouteList* owner, ZpRouteIn* route);
  // Evaluates the sources of the fired route-ins of field's incoming chain in list, from
  // `from` on (the first record, or the one behind it when the first is read itself).
  static void evaluateFired(ZpRouteList* list, int field, ZpRouteIn* from);

  // Nesting of pushes and pulls on this thread. While it is above 0, removed route
  // records and route lists are kept (marked removed) until the outermost one ends, so
  // that a node which drops routes or dies inside a cascade leaves no chain walker on
  // freed memory.
  static bool isActive() { return depth_ > 0; }
  // What a push or pull that finds nothing to do counts for: a step of the cascade it is
  // part of, or a cascade of its own that ends within the depth limit. Inside a cascade
  // and within the limit it leaves no trace, which every quiet field of every event
  // meets: that test is inline.
  static void passBy() {
    if (isQuiet()) return;
    passByOutside();
  }
  // Inside a cascade and within the limit: where passBy leaves no trace.
  static bool isQuiet() { return depth_ > 0 && depth_ < kMaxDepth; }
  // The common pull: one route in, from a field that holds its own value. Answers the
  // field to read, or null when the general pull is needed.
  static ZpField* readAcrossOneRoute(ZpField* field, ZpRouteList* list, short index);
  static void retire(ZpRoute* route);
  static void retire(ZpRouteList* list);

  // Deeper cascades than this are cut with a logged error rather than exhausting the
  // stack (a chain of routes through thousands of nodes comes only from a generated world).
  // The error is posted once while one cascade after the other is cut.
  static constexpr int kMaxDepth = 4096;

private:
  class Scope;
  // Nesting of pushes and pulls on this thread (Scope). Read by every event; initial-exec,
  // since the library is linked, not opened later, and constant-initialised, so that
  // reading it is one instruction.
  [[gnu::tls_model("initial-exec")]] static constinit thread_local int depth_;
  // The event time of the scene the cascade runs in, looked up by its first push and kept
  // until the outermost step ends (Scope): one cascade stays in one scene, whose time
  // does not move while it runs.
  struct EventTime {
    ZpSceneManager* scene;
    VbTime const* now;
  };
  [[gnu::tls_model("initial-exec")]] static constinit thread_local EventTime eventTime_;
  static VbTime const* eventTimeOf(ZpNodeData* data);
  static VbTime const* lookUpEventTime(ZpSceneManager* manager);
  // The push itself, once someone listens; kept apart so that the common early return
  // costs no frame.
  [[gnu::noinline]] static void pushAlong(ZpRouteList* list, short index, ZpNodeData* data);
  static void passByOutside();
  // What `levels` nested steps that find nothing more to do count for, without running
  // them: false when one would be cut (the caller then takes the general path, which
  // reports it); at the outside, a cascade that ended within the limit.
  static bool passWithin(int levels);
  // One step of a push: marks route's destination as fed by it and asks the
  // destination node to accept; an accepted event is pushed on from there.
  static void deliver(ZpRouteOut* route);
};

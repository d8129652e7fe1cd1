#pragma once
// One receiver of a node's events: a queue or a listener object, never both.
class ZmEventListener;
class ZmQueue;

struct ZmEventListenerListEntry {
    ZmQueue* queue = nullptr;  // not referenced: its owner removes the entry before it goes
    ZmEventListener* listener = nullptr;
};

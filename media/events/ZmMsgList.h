#pragma once
// One cell of a queue: an untyped message and the next cell.
struct ZmMsgList {
    ZmMsgList() = default;
    explicit ZmMsgList(void* message) : message(message) {}
    ZmMsgList(void* message, ZmMsgList* next) : message(message), next(next) {}

    void* message = nullptr;
    ZmMsgList* next = nullptr;
};

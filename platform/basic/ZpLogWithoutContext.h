#pragma once

// While one lives on a thread, the lines the process log gets from there carry no context:
// a setting the user made in the environment is not about the node whose code happened to
// read it.
class ZpLogWithoutContext {
public:
    ZpLogWithoutContext();
    ~ZpLogWithoutContext();
    ZpLogWithoutContext(const ZpLogWithoutContext&) = delete;
    ZpLogWithoutContext& operator=(const ZpLogWithoutContext&) = delete;

private:
    bool mOuter;
};

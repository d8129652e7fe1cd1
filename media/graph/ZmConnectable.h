#pragma once
// One end of a connection between media graph nodes. A connection carries frames once both
// ends agree on a format.
#include "ZmResult.h"

class ZmFormat;
class ZmNode;

class ZmConnectable {
public:
    virtual ~ZmConnectable();
    virtual ZmResult setFormat(ZmFormat* format) = 0;
    virtual ZmFormat* getFormat() = 0;
    // formats: a new array the caller frees with delete[]; the formats are not referenced.
    virtual ZmResult listFormats(ZmFormat**& formats, short* count) = 0;
    virtual ZmNode* getNode() = 0;
    virtual void flush() = 0;
};

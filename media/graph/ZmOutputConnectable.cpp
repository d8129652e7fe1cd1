/*
 * Lists a producer's single format in a new array; the caller frees the array with delete[], not
 * the format.
 */
#include "ZmOutputConnectable.h"

#include <new>

ZmResult ZmOutputConnectable::listOwnFormat(ZmFormat* own, ZmFormat**& formats, short* count) {
    formats = new (std::nothrow) ZmFormat*[1];
    if (!formats) {
        if (count) {
            *count = 0;
        }
        return ZM_OUT_OF_MEMORY;
    }
    formats[0] = own;
    if (count) {
        *count = own ? 1 : 0;
    }
    return ZM_OK;
}

#pragma once
// The 3D settings of a sound buffer and of the listener, in DirectSound's left-handed
// coordinates (x right, y up, z ahead). Deferred settings wait in a second copy until the
// listener commits them.
#include "ZdsDirectSound.h"

struct ZdsBuffer3D {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    DWORD insideConeAngle = DS3D_DEFAULTCONEANGLE;
    DWORD outsideConeAngle = DS3D_DEFAULTCONEANGLE;
    D3DVECTOR coneOrientation{0, 0, 1};
    LONG coneOutsideVolume = DS3D_DEFAULTCONEOUTSIDEVOLUME;
    D3DVALUE minDistance = DS3D_DEFAULTMINDISTANCE;
    D3DVALUE maxDistance = DS3D_DEFAULTMAXDISTANCE;
    DWORD mode = DS3DMODE_NORMAL;
};

struct ZdsListener3D {
    D3DVECTOR position{0, 0, 0};
    D3DVECTOR velocity{0, 0, 0};
    D3DVECTOR front{0, 0, 1};
    D3DVECTOR top{0, 1, 0};
    D3DVALUE distanceFactor = DS3D_DEFAULTDISTANCEFACTOR;
    D3DVALUE rolloffFactor = DS3D_DEFAULTROLLOFFFACTOR;
    D3DVALUE dopplerFactor = DS3D_DEFAULTDOPPLERFACTOR;
};

// A setting applied at once or kept for the next commit.
template <class T>
struct ZdsDeferred {
    T current;
    T pending;
    bool waiting = false;

    // Runs change (returning DS_OK to keep what it did) on the copy the apply flag names. An
    // immediate change also reaches a waiting copy, so a later commit does not undo it.
    template <class Change>
    HRESULT apply(DWORD flags, Change change) {
        if (flags & DS3D_DEFERRED) {
            T candidate = waiting ? pending : current;
            HRESULT result = change(candidate);
            if (result == DS_OK) {
                pending = candidate;
                waiting = true;
            }
            return result;
        }
        T candidate = current;
        HRESULT result = change(candidate);
        if (result != DS_OK) return result;
        current = candidate;
        if (waiting) change(pending);
        return DS_OK;
    }
    void commit() {
        if (waiting) current = pending;
        waiting = false;
    }
};

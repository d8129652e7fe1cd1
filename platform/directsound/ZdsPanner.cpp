/*
 * Computes left and right gains as linear factors, with no state of its own. Volume and pan go
 * through the same decibel conversion; a 3D source is placed in the listener's axes, panned by its
 * sideways angle and then weakened by distance.
 */
#include "ZdsPanner.h"

#include <algorithm>
#include <cmath>

namespace {

struct Vec {
    double x, y, z;
};

Vec vec(const D3DVECTOR& v) { return {v.x, v.y, v.z}; }
Vec minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double length(Vec a) { return std::sqrt(dot(a, a)); }
// A vector too short to have a direction gives the fallback, which avoids a division by zero.
Vec unit(Vec a, Vec fallback) {
    double l = length(a);
    return l > 1e-12 ? Vec{a.x / l, a.y / l, a.z / l} : fallback;
}

}  // namespace

float ZdsPanner::volumeGain(LONG volume) {
    if (volume <= DSBVOLUME_MIN) return 0.0f;
    // A volume of -2000 gives 10^-1, so 0.1; 0 gives 1.
    return static_cast<float>(std::pow(10.0, volume / 2000.0));
}

ZdsGains ZdsPanner::panGains(LONG pan) {
    ZdsGains gains;
    // A pan of 1000 leaves the right at 1 and cuts the left to volumeGain(-1000), about 0.316.
    if (pan > 0) gains.left = pan >= DSBPAN_RIGHT ? 0.0f : volumeGain(-pan);
    if (pan < 0) gains.right = pan <= DSBPAN_LEFT ? 0.0f : volumeGain(pan);
    return gains;
}

ZdsGains ZdsPanner::spatialGains(const ZdsListener3D& listener, const ZdsBuffer3D& source) {
    if (source.mode == DS3DMODE_DISABLE) return {};
    Vec lateral;
    double distance;
    if (source.mode == DS3DMODE_HEADRELATIVE) {
        lateral = vec(source.position);
        distance = length(lateral);
    } else {
        Vec front = unit(vec(listener.front), Vec{0, 0, 1});
        Vec top = unit(vec(listener.top), Vec{0, 1, 0});
        Vec right = unit(cross(top, front), Vec{1, 0, 0});
        Vec offset = minus(vec(source.position), vec(listener.position));
        distance = length(offset);
        lateral = {dot(offset, right), 0.0, dot(offset, front)};
    }
    // sin of the azimuth: -1 hard left, 1 hard right; a source above or below is centred.
    double across = std::hypot(lateral.x, lateral.z);
    double side = across > 1e-12 ? lateral.x / across : 0.0;
    // Maps side from -1..1 to 0..π/2. Centre gives π/4, so both sides get about 0.707 and the
    // squares still add up to 1.
    double angle = (side + 1.0) * M_PI / 4.0;
    double level = 1.0;
    double rolloff = listener.rolloffFactor;
    if (rolloff > 0.0) {
        // The floor keeps the division below away from zero, and farthest is raised to nearest
        // because std::clamp needs ordered bounds.
        double nearest = std::max(static_cast<double>(source.minDistance), 1e-6);
        double farthest = std::max(static_cast<double>(source.maxDistance), nearest);
        double d = std::clamp(distance * listener.distanceFactor, nearest, farthest);
        // With nearest 1, rolloff 1 and d 3 the level is 1 / (1 + 2), a third; at or inside
        // nearest it is 1.
        level = nearest / (nearest + rolloff * (d - nearest));
    }
    return {static_cast<float>(std::cos(angle) * level), static_cast<float>(std::sin(angle) * level)};
}

/*
 * Keeps one 32-bit value per render state and stores a new one only after two checks: that the
 * state is known, then that its value fits the rule table. The stipple pattern states stand
 * outside the table and take any value. Float states share the array as raw bits and become floats
 * again on reading. A stored value that differs from the old one marks the block changed.
 */
#include "ZxRenderStateBlock.h"

#include "ZpLog.h"

#include <bit>
#include <cmath>

namespace {

// Float takes the bits of a finite float, False takes only zero and Blend takes a fixed list of
// factors; Unknown accepts nothing.
enum class Kind { Unknown, Bool, False, Range, Any, Float, Blend };

struct StateRule {
    uint32_t state;
    Kind kind;
    uint32_t low, high; // accepted values for Range
    uint32_t initial;
};

// Defaults sit in the table as integers, so 1.0f is kept as 0x3F800000.
constexpr uint32_t floatBits(float f) { return std::bit_cast<uint32_t>(f); }

using namespace ZxState;
using namespace ZxValue;

// One line per state: what it takes and its default.
constexpr StateRule kRules[] = {
    {TextureHandle, Kind::Any, 0, 0, 0},
    {TexturePerspective, Kind::Bool, 0, 1, 0},
    {WrapU, Kind::False, 0, 0, 0},
    {WrapV, Kind::False, 0, 0, 0},
    {ZEnable, Kind::Bool, 0, 1, 1},
    {FillMode, Kind::Range, FillPoint, FillSolid, FillSolid},
    {ShadeMode, Kind::Range, ShadeFlat, ShadeGouraud, ShadeGouraud},
    {ZWriteEnable, Kind::Bool, 0, 1, 1},
    {AlphaTestEnable, Kind::Bool, 0, 1, 0},
    {TextureMag, Kind::Range, FilterNearest, FilterLinear, FilterNearest},
    {TextureMin, Kind::Range, FilterNearest, FilterLinear, FilterNearest},
    {SrcBlend, Kind::Blend, 0, 0, BlendOne},
    {DestBlend, Kind::Blend, 0, 0, BlendZero},
    {TextureMapBlend, Kind::Range, TexDecal, TexModulateAlpha, TexModulate},
    {CullMode, Kind::Range, CullNone, CullCCW, CullCCW},
    {ZFunc, Kind::Range, CmpNever, CmpAlways, CmpLessEqual},
    {AlphaRef, Kind::Range, 0, 65536, 0},
    {AlphaFunc, Kind::Range, CmpNever, CmpAlways, CmpAlways},
    {DitherEnable, Kind::Bool, 0, 1, 0},
    {AlphaBlendEnable, Kind::Bool, 0, 1, 0},
    {FogEnable, Kind::Bool, 0, 1, 0},
    {SpecularEnable, Kind::Bool, 0, 1, 1},
    {StippledAlpha, Kind::Bool, 0, 1, 0},
    {FogColor, Kind::Any, 0, 0, 0},
    {FogTableMode, Kind::Range, FogNone, FogLinear, FogNone},
    {FogTableStart, Kind::Float, 0, 0, floatBits(0.0f)},
    {FogTableEnd, Kind::Float, 0, 0, floatBits(1.0f)},
    {FogTableDensity, Kind::Float, 0, 0, floatBits(1.0f)},
    {StippleEnable, Kind::Bool, 0, 1, 0},
    {ColorKeyEnable, Kind::Bool, 0, 1, 0},
    {TextureAddressU, Kind::Range, AddressWrap, AddressClamp, AddressWrap},
    {TextureAddressV, Kind::Range, AddressWrap, AddressClamp, AddressWrap},
};

// Linear search; null means the table has no line for the state, which is also the answer for the
// stipple pattern states.
const StateRule* ruleFor(uint32_t state)
{
    for (const StateRule& rule : kRules) {
        if (rule.state == state)
            return &rule;
    }
    return nullptr;
}

} // namespace

ZxRenderStateBlock::ZxRenderStateBlock()
{
    // The stipple patterns have no rule and keep the zeros from the array's initializer.
    for (const StateRule& rule : kRules)
        values_[rule.state] = rule.initial;
}

bool ZxRenderStateBlock::isKnown(uint32_t state)
{
    return (state >= StipplePattern00 && state <= StipplePattern31) || ruleFor(state) != nullptr;
}

bool ZxRenderStateBlock::accepts(uint32_t state, uint32_t value)
{
    if (state >= StipplePattern00 && state <= StipplePattern31)
        return true;
    const StateRule* rule = ruleFor(state);
    if (!rule)
        return false;
    switch (rule->kind) {
    case Kind::Bool:
        return value <= 1;
    case Kind::False:
        return value == 0;
    case Kind::Range:
        return value >= rule->low && value <= rule->high;
    case Kind::Any:
        return true;
    case Kind::Float:
        // Refuses infinities and NaN: 0x7F800000 fails, 0x3F800000 (1.0) passes.
        return std::isfinite(std::bit_cast<float>(value));
    case Kind::Blend:
        return value == BlendZero || value == BlendOne || value == BlendSrcColor ||
               value == BlendSrcAlpha || value == BlendInvSrcAlpha;
    case Kind::Unknown:
        break;
    }
    return false;
}

bool ZxRenderStateBlock::set(uint32_t state, uint32_t value)
{
    // This check must come before values_ is indexed, since a state number beyond the array would
    // otherwise reach outside it.
    if (!isKnown(state)) {
        ZpLog::postError(0, "rasterizer: unknown render state %u refused", state);
        return false;
    }
    if (!accepts(state, value)) {
        ZpLog::postError(0, "rasterizer: render state %u refuses value %u", state, value);
        return false;
    }
    // Repeating the current value leaves the flag alone, so redundant calls cause no rebuild.
    if (values_[state] != value) {
        values_[state] = value;
        changed_ = true;
    }
    return true;
}

bool ZxRenderStateBlock::get(uint32_t state, uint32_t& value) const
{
    if (!isKnown(state))
        return false;
    value = values_[state];
    return true;
}

uint32_t ZxRenderStateBlock::value(uint32_t state) const
{
    // Only the array bound is tested; a number below Count without a rule still yields 0, because
    // set refuses to store there.
    return state < ZxState::Count ? values_[state] : 0;
}

float ZxRenderStateBlock::floatValue(uint32_t state) const
{
    return std::bit_cast<float>(value(state));
}

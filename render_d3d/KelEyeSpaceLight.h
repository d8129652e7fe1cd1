#pragma once
// A light of this back-end: besides the engine's interface it keeps the eye-space terms
// the view's lighting reads. Lights of any other kind are listed but light nothing.
#include "KelLight.h"
#include "KelLightTerms.h"

class KelEyeSpaceLight : public KelLight {
public:
    const KelLightTerms& getTerms() const { return terms_; }

protected:
    KelEyeSpaceLight() = default;

    KelLightTerms terms_;
};

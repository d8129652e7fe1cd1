#pragma once
// A font request resolved to a TrueType file and opened at its pixel size. Every FreeType
// call goes through one lock: text is drawn from the interface thread and the scene's.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ZsWin32Types.h"

class ZsFontFace {
public:
    // Null when the request names a family that fontconfig does not have (compared without
    // case), or when the file it finds is not TrueType.
    static std::shared_ptr<ZsFontFace> open(const LOGFONTA& request);
    ~ZsFontFace();
    ZsFontFace(const ZsFontFace&) = delete;
    ZsFontFace& operator=(const ZsFontFace&) = delete;

    const std::string& file() const { return mFile; }
    // Pixels per em.
    double emSize() const { return mEmSize; }
    void textMetrics(TEXTMETRICA* metrics) const;
    // GGO_METRICS and GGO_NATIVE for a Unicode code; false when the font lacks it.
    bool glyphMetrics(uint32_t code, const MAT2* matrix, GLYPHMETRICS* metrics) const;
    bool nativeOutline(uint32_t code, const MAT2* matrix, std::vector<unsigned char>* outline) const;

private:
    struct State;
    explicit ZsFontFace(std::unique_ptr<State> state);
    std::unique_ptr<State> mState;
    std::string mFile;
    double mEmSize = 0;
};

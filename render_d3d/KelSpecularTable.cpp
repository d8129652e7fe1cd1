#include "KelSpecularTable.h"

#include <cmath>

KelSpecularTable::KelSpecularTable(float exponent) : exponent_(exponent) {
    // The smallest power worth a sample; below it the contribution is invisible.
    double cutoff = exponent != 0.0f ? std::pow(0.0007, 1.0 / double(exponent)) : 0.0;
    double scale = 255.0 / (1.0 - cutoff);
    double step = 1.0 / scale;
    double x = cutoff;
    for (float& sample : samples_) {
        sample = float(std::pow(x, double(exponent)));
        x += step;
    }
    cutoff_ = float(cutoff);
    scale_ = float(scale);
}

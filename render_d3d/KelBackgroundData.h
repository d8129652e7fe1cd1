#pragma once
// What the view reads of a background of this back-end before it lets it draw.

class KelBackgroundData {
public:
    // The rotation the background is drawn with (16 floats); the view's camera meanwhile.
    virtual const float* getBackgroundMatrix() const = 0;

protected:
    ~KelBackgroundData() = default;
};

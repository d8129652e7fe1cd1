#pragma once
// What the back-end's render objects need of a view: its device layer. The render view
// implements it; objects reach it from the KelView they are given.
class KelD3DRenderer;
class KelView;

class KelD3DDeviceOwner {
public:
    // Null when the view has none (its construction ran out of memory).
    virtual KelD3DRenderer* getDevice() const = 0;

    // The device layer behind a view of this back-end, or null for any other view.
    static KelD3DRenderer* deviceOf(KelView* view);

protected:
    ~KelD3DDeviceOwner() = default;
};

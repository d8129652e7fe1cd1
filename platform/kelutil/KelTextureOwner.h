#pragma once
// Told when the texture it owns is first bound after being filled.

class KelTextureOwner {
public:
    virtual void notify(int event) = 0;

protected:
    ~KelTextureOwner() = default;
};

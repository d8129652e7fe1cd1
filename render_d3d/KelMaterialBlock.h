#pragma once
// The colours of the current material as the lighting reads them. Materials write it when
// they apply themselves; the view owns it.

class KelSpecularTable;

struct KelMaterialBlock {
    float diffuse[3] = {0.0f, 0.0f, 0.0f};
    float ambient[3] = {0.0f, 0.0f, 0.0f};
    float specular[3] = {0.0f, 0.0f, 0.0f};
    float emissive[3] = {0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;
    // The specular exponent (shininess x 128).
    float shininess = 0.0f;
    // Borrowed from the view's cache; null means no specular highlight.
    const KelSpecularTable* specularTable = nullptr;
    // r, g, b, a of unlit drawing.
    float unlitColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    float diffuseStart[3] = {0.0f, 0.0f, 0.0f};
};

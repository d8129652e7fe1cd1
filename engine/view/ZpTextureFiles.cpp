/*
 * Caches textures and failed reads under a key of url and file. The map holds one reference to
 * each texture besides those of its users, so a count of 1 means that nobody else uses it. get
 * adds a reference for its caller, release gives one back, and dropUnused sweeps out what only the
 * map still holds.
 */
#include "ZpTextureFiles.h"

#include <cstdint>
#include <iterator>

#include "KelTexture.h"
#include "ZpDrawBudget.h"
#include "ZpImage.h"
#include "ZpRenderer.h"
#include "ZpTextureImage.h"

ZpTextureFiles::Texture ZpTextureFiles::get(ZpRenderer& renderer, char const* url, char const* file) {
  std::string key = url != nullptr ? url : "";
  // The separator keeps pairs apart: "ab" with "c" and "a" with "bc" would otherwise share a key.
  key += '\n';
  key += file != nullptr ? file : "";
  if (auto const found = textures_.find(key); found != textures_.end()) {
    if (found->second.object != nullptr) found->second.object->addRef();
    return found->second;
  }
  Texture texture;
  ZpImage image(ZpImage::kBottomUp);
  ZpDrawBudget* const budget = renderer.getDrawBudget();
  std::string refused;
  // Called back with the image's size during the read below, so the locals it captures must still
  // be alive then.
  image.sampleTo([&renderer, budget, &refused](int width, int height, int& sampledWidth, int& sampledHeight) {
    uint32_t textureWidth = static_cast<uint32_t>(width), textureHeight = static_cast<uint32_t>(height);
    renderer.chooseTextureSize(textureWidth, textureHeight, textureWidth, textureHeight);
    sampledWidth = static_cast<int>(textureWidth);
    sampledHeight = static_cast<int>(textureHeight);
    // No room left in the world's textures: no more than a texel of it is read.
    if (budget != nullptr &&
        !budget->fits(ZpDrawBudget::Kind::Textures, ZpDrawBudget::textureBytes(textureWidth, textureHeight))) {
      refused = "a texture of " + std::to_string(textureWidth) + " x " + std::to_string(textureHeight) + " texels";
      sampledWidth = sampledHeight = 1;
    }
  });
  texture.read = ZpTextureImage::read(image, file, url);
  // A refusal counts only if the file also decoded; otherwise the read's own failure is kept. A
  // non-empty refused implies a budget.
  if (texture.read == 1 && !refused.empty()) {
    budget->refuse(ZpDrawBudget::Kind::Textures, refused);
    texture.read = kRefused;
  } else if (texture.read == 1) {
    texture.components = image.getComponents();
    texture.binaryAlpha = image.getProperty(ZpImage::kBinaryAlpha);
    texture.object = renderer.createTexture(&image);
    // A back-end that made nothing may make it next time.
    if (texture.object == nullptr) return texture;
  }
  // Sweeping must come before the insertion, since a failure just added has no object and would be
  // dropped at once.
  if (textures_.size() >= dropAt_) dropUnused();
  if (texture.object != nullptr) {
    texture.object->addRef();
    keys_.emplace(texture.object, key);
  }
  textures_.emplace(std::move(key), texture);
  return texture;
}

void ZpTextureFiles::release(KelTexture* object) {
  if (object == nullptr) return;
  // Two references are the map's and this caller's. Forgetting the entry leaves 1 and the release
  // below 0; from 3, only the caller's goes and the entry stays.
  if (object->getRefCount() == 2) {
    if (auto const key = keys_.find(object); key != keys_.end()) forget(textures_.find(key->second));
  }
  object->release();
}

void ZpTextureFiles::forget(std::unordered_map<std::string, Texture>::iterator entry) {
  if (entry == textures_.end()) return;
  if (KelTexture* const object = entry->second.object) {
    keys_.erase(object);
    object->release();
  }
  textures_.erase(entry);
}

void ZpTextureFiles::dropUnused() {
  for (auto it = textures_.begin(); it != textures_.end();) {
    KelTexture* const object = it->second.object;
    if (object != nullptr && object->getRefCount() > 1) {
      ++it;
      continue;
    }
    // Step on first, because forget erases the entry and invalidates its iterator.
    auto const gone = it++;
    forget(gone);
  }
  // With 5 entries left the next sweep waits for 16, with 20 left for 40.
  dropAt_ = textures_.size() * 2 < 16 ? 16 : textures_.size() * 2;
}

// Drops the map's references only; a user still holding a texture can release it later, when no
// key is found for it.
void ZpTextureFiles::clear() {
  for (auto& entry : textures_)
    if (entry.second.object != nullptr) entry.second.object->release();
  textures_.clear();
  keys_.clear();
  dropAt_ = 16;
}

/*
 * Keeps the player's preferences in memory, one atomic number per key and a renderer name under a
 * lock, and moves them to and from a stored section. The constructor sets defaults, read()
 * replaces them from a snapshot, and write() saves the whole set as one batch. Between the two,
 * mStored remembers the text last known to be stored for each key, which lets write() tell values
 * changed here from those merely carried along.
 */
#include "ZpPlayerPrefs.h"

#include <algorithm>

#include "ZpLog.h"
#include "ZpPreferences.h"

namespace {

using K = ZpPlayerPrefs::Key;
using Kind = ZpPlayerPrefs::Kind;

// Kept apart from the table because a KeyInfo default is a number; the 0 in the renderer row is
// never used as a name.
constexpr const char* kDefaultRenderer = "AUTO";

constexpr std::array<ZpPlayerPrefs::KeyInfo, ZpPlayerPrefs::KeyCount> kKeys = {{
    {K::Animate, "animate", Kind::Bool, 1},
    {K::Transparency, "transparency", Kind::Bool, 1},
    {K::Textures, "textures", Kind::Bool, 1},
    {K::HighQualityText, "highQualityText", Kind::Bool, 1},
    {K::Wireframe, "wireframe", Kind::Bool, 0},
    {K::SceneQuality, "sceneQuality", Kind::Int, 1},
    {K::TextureQuality, "textureQuality", Kind::Int, 0},
    {K::TextureDetail, "textureDetail", Kind::Int, 0},
    {K::TwoPassTextures, "twoPassTextures", Kind::Bool, 1},
    {K::Mouse, "mouse", Kind::Int, 0},
    {K::DragFeedback, "dragFeedback", Kind::Int, 2},
    {K::MButton, "mButton", Kind::Int, 2},
    {K::RButton, "rButton", Kind::Int, 1},
    {K::MouseShift, "mouseShift", Kind::Int, 0},
    {K::Spatialize, "spatialize", Kind::Bool, 1},
    {K::SpeakerConfiguration, "speakerConfiguration", Kind::Int, 1},
    {K::MidiSounds, "midiSounds", Kind::Int, -1},
    {K::CustomMidiSounds, "customMidiSounds", Kind::Int, 6},
    {K::Mute, "mute", Kind::Int, 0},
    {K::SpeakerAngle, "speakerAngle", Kind::Int, 30},
    {K::Examine, "examine", Kind::Int, 0},
    {K::ShowConsoleType, "showConsoleType", Kind::Int, 0},
    {K::ConsolePosX, "consolePosX", Kind::Int, -1},
    {K::ConsolePosY, "consolePosY", Kind::Int, -1},
    {K::ConsoleWidth, "consoleWidth", Kind::Int, 450},
    {K::ConsoleHeight, "consoleHeight", Kind::Int, 300},
    {K::Renderer, "renderer", Kind::String, 0},
    {K::ForceSoftwareRendering, "forceSoftwareRendering", Kind::Bool, 0},
    {K::FullScreenMode, "FullScreenMode", Kind::Bool, 0},
    {K::FullScreenWidth, "FullScreenWidth", Kind::Int, 1024},
    {K::FullScreenHeight, "FullScreenHeight", Kind::Int, 768},
}};

// The table is indexed by key; a mismatch would read one key's default into another.
constexpr bool tableMatchesKeys()
{
  for (size_t i = 0; i < kKeys.size(); ++i)
    if (static_cast<size_t>(kKeys[i].key) != i) return false;
  return true;
}
static_assert(tableMatchesKeys(), "the key table must list every key at its own index");

// A new key must be added here too. With too few names the array still compiles, its tail filled
// with key 0, so Animate would be written again and the new key left out.
constexpr std::array<K, ZpPlayerPrefs::KeyCount> kWriteOrder = {{
    K::Animate, K::Transparency, K::Textures, K::HighQualityText, K::Wireframe, K::TwoPassTextures,
    K::SceneQuality, K::TextureQuality, K::TextureDetail, K::Mouse, K::DragFeedback, K::MButton,
    K::RButton, K::MouseShift, K::Spatialize, K::SpeakerConfiguration, K::MidiSounds,
    K::CustomMidiSounds, K::Mute, K::SpeakerAngle, K::Examine, K::ShowConsoleType, K::ConsolePosX,
    K::ConsolePosY, K::ConsoleWidth, K::ConsoleHeight, K::Renderer, K::ForceSoftwareRendering,
    K::FullScreenMode, K::FullScreenWidth, K::FullScreenHeight,
}};

bool validKey(K key) { return key >= 0 && key < ZpPlayerPrefs::KeyCount; }

}  // namespace

const std::array<ZpPlayerPrefs::KeyInfo, ZpPlayerPrefs::KeyCount>& ZpPlayerPrefs::keys() { return kKeys; }

const std::array<ZpPlayerPrefs::Key, ZpPlayerPrefs::KeyCount>& ZpPlayerPrefs::writeOrder() { return kWriteOrder; }

// An invalid key yields the row of key 0, so the reference is valid but the caller cannot tell the
// difference.
const ZpPlayerPrefs::KeyInfo& ZpPlayerPrefs::info(Key key) { return kKeys[validKey(key) ? key : 0]; }

ZpPlayerPrefs::ZpPlayerPrefs()
{
  // Until read() runs, the held numbers are the defaults rather than zeros.
  for (const KeyInfo& k : kKeys) mValues[k.key].store(k.defaultValue, std::memory_order_relaxed);
  // May be null; the preferences then live in memory only, read() gives defaults and write()
  // returns false.
  mSection = ZpPreferences::create(kSection);
}

ZpPlayerPrefs::~ZpPlayerPrefs() { delete mSection; }

// read() takes this as the default for ForceSoftwareRendering, in place of the table's 0.
bool ZpPlayerPrefs::forceSoftwareRendering() const { return false; }

std::atomic<int32_t>& ZpPlayerPrefs::slot(Key key) { return mValues[validKey(key) ? key : 0]; }

const std::atomic<int32_t>& ZpPlayerPrefs::slot(Key key) const { return mValues[validKey(key) ? key : 0]; }

int32_t ZpPlayerPrefs::get(Key key) const
{
  if (!validKey(key) || key == Renderer) return 0;
  // Relaxed order suffices for one number, but promises nothing between keys: a reader may see a
  // new console width with the old height.
  return slot(key).load(std::memory_order_relaxed);
}

void ZpPlayerPrefs::set(Key key, int32_t value)
{
  if (!validKey(key) || key == Renderer) {
    ZpLog::postTrace("ZpPlayerPrefs::set: %d is not a number key\n", static_cast<int>(key));
    return;
  }
  // Any nonzero value becomes 1, so a Bool slot holds only 0 or 1.
  if (kKeys[key].kind == Kind::Bool) value = value != 0 ? 1 : 0;
  slot(key).store(value, std::memory_order_relaxed);
}

VbString ZpPlayerPrefs::getRenderer() const
{
  // Held while the result is built, so setRenderer on another thread cannot change the name
  // halfway through.
  std::lock_guard<std::mutex> lock(mRendererLock);
  return mRenderer;
}

void ZpPlayerPrefs::setRenderer(const VbString& name)
{
  std::lock_guard<std::mutex> lock(mRendererLock);
  mRenderer = name;
}

void ZpPlayerPrefs::read()
{
  // Another player may store while this one reads: one copy keeps the values consistent
  // with the texts remembered as stored.
  std::unique_ptr<ZpPreferences> stored = mSection ? mSection->snapshot() : nullptr;
  // Null without a section or a snapshot; each key then takes its default.
  ZpPreferences* const section = stored.get();
  for (const KeyInfo& k : kKeys) {
    switch (k.kind) {
    case Kind::Bool: {
      bool def = k.key == ForceSoftwareRendering ? forceSoftwareRendering() : k.defaultValue != 0;
      bool value = def;
      if (section) section->getBool(k.name, value, def);
      set(k.key, value ? 1 : 0);
      break;
    }
    case Kind::Int: {
      int32_t value = k.defaultValue;
      if (section) section->getInt(k.name, value, k.defaultValue);
      // 200 becomes 180 and -5 becomes 0. The stored text is remembered unclamped, so the next
      // write() sees a difference and saves the corrected angle.
      if (k.key == SpeakerAngle) value = std::clamp<int32_t>(value, 0, 180);
      set(k.key, value);
      break;
    }
    case Kind::String: {
      VbString value(kDefaultRenderer);
      if (section) section->getString(k.name, value, VbString(kDefaultRenderer));
      setRenderer(value);
      break;
    }
    }
  }
  // Must come before rememberStored, which falls back on the current values and so needs them all
  // read.
  readMore(section);
  rememberStored(section);
}

// Does nothing here. The pointer may be null and dies when read() returns, so it must not be kept.
void ZpPlayerPrefs::readMore(const ZpPreferences*) {}

void ZpPlayerPrefs::remember(const ZpPreferences::Batch& batch)
{
  // Entries for keys outside the batch stay as they were, which lets writeConsoleGeometry update
  // just its four.
  for (const ZpPreferences::Batch::Entry& e : batch.entries()) mStored[e.key] = e.text;
}

void ZpPlayerPrefs::rememberStored(const ZpPreferences* from)
{
  // This batch is never written; it only supplies the keys write() would save and their current
  // texts.
  ZpPreferences::Batch batch;
  addWrittenKeys(batch);
  mStored.clear();
  for (const ZpPreferences::Batch::Entry& e : batch.entries()) {
    VbString text;
    // A key missing from the section is remembered with its current text, so it counts as
    // unchanged until someone sets it.
    mStored[e.key] = from && from->getString(e.key.c_str(), text, VbString()) ? std::string(text.getString()) : e.text;
  }
}

void ZpPlayerPrefs::addKey(ZpPreferences::Batch& batch, Key key) const
{
  // Indexes without a range check, so callers must pass a valid key.
  const KeyInfo& k = kKeys[key];
  switch (k.kind) {
  case Kind::Bool: batch.setBool(k.name, get(key) != 0); break;
  case Kind::Int: batch.setInt(k.name, get(key)); break;
  case Kind::String: batch.setString(k.name, getRenderer().getString()); break;
  }
}

void ZpPlayerPrefs::addWrittenKeys(ZpPreferences::Batch& batch) const
{
  for (Key key : kWriteOrder) addKey(batch, key);
}

bool ZpPlayerPrefs::write()
{
  if (!mSection) return false;
  ZpPreferences::Batch batch;
  addWrittenKeys(batch);
  for (const ZpPreferences::Batch::Entry& e : batch.entries()) {
    auto stored = mStored.find(e.key);
    // If mute was read as 0 and is still 0, it is only filled in where absent, so a value another
    // player stored meanwhile survives. If it was set to 1 here, the texts differ and it is
    // written outright.
    if (stored != mStored.end() && stored->second == e.text) batch.onlyWhereMissing(e.key);
  }
  // One replacement of the section file: a crash or a full disk never leaves half a set.
  if (mSection->write(batch)) {
    // Only after success: when a write fails, the changed values still differ from mStored and the
    // next write() tries them again.
    remember(batch);
    return true;
  }
  ZpLog::postError(0xc0000006u, "ZpPlayerPrefs: the preferences were not saved");
  return false;
}

void ZpPlayerPrefs::writeConsoleGeometry(int32_t x, int32_t y, int32_t width, int32_t height)
{
  set(ConsolePosX, x);
  set(ConsolePosY, y);
  set(ConsoleWidth, width);
  set(ConsoleHeight, height);
  // The new geometry is already held in memory, so it counts for this run even when it cannot be
  // stored.
  if (!mSection) return;
  ZpPreferences::Batch batch;
  // None of the four is marked onlyWhereMissing, so the geometry is written even when unchanged.
  for (Key key : {ConsolePosX, ConsolePosY, ConsoleWidth, ConsoleHeight}) addKey(batch, key);
  // A failure is not logged here; mStored keeps the old texts, so a later write() still sees the
  // change.
  if (mSection->write(batch)) remember(batch);
}

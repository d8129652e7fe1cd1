#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "VbString.h"
#include "ZpPreferences.h"

class ZpPrefSheetClient;

// The player's own settings: one in-memory copy of the "HalvornPlayer1.0" section,
// read once at start-up and written back when the user confirms the sheet. Several players
// may share the section: a write stores the values this player changed, and the others
// only where the section has none, so that what another player stored meanwhile stays.
// Made and written on the user-interface thread; the transaction thread reads single
// values, so every held number is one atomic 32-bit word and the renderer name sits
// behind a lock.
class ZpPlayerPrefs {
public:
  static constexpr const char* kSection = "HalvornPlayer1.0";

  // The 31 keys, in the order in which they are read.
  enum Key : int32_t {
    Animate,
    Transparency,
    Textures,
    HighQualityText,
    Wireframe,
    SceneQuality,
    TextureQuality,
    TextureDetail,
    TwoPassTextures,
    Mouse,
    DragFeedback,
    MButton,
    RButton,
    MouseShift,
    Spatialize,
    SpeakerConfiguration,
    MidiSounds,
    CustomMidiSounds,
    Mute,
    SpeakerAngle,
    Examine,
    ShowConsoleType,
    ConsolePosX,
    ConsolePosY,
    ConsoleWidth,
    ConsoleHeight,
    Renderer,
    ForceSoftwareRendering,
    FullScreenMode,
    FullScreenWidth,
    FullScreenHeight,
    KeyCount
  };

  enum class Kind : int32_t { Bool, Int, String };

  struct KeyInfo {
    Key key;
    const char* name;
    Kind kind;
    int32_t defaultValue;  // unused for the string and for ForceSoftwareRendering
  };

  // One line per key, in reading order; drives read, write and the tests.
  static const std::array<KeyInfo, KeyCount>& keys();
  // The keys in the order write() stores them.
  static const std::array<Key, KeyCount>& writeOrder();
  static const KeyInfo& info(Key key);

  // Opens the section; reads nothing (read() needs the subclass's forceSoftwareRendering).
  ZpPlayerPrefs();
  virtual ~ZpPlayerPrefs();
  ZpPlayerPrefs(const ZpPlayerPrefs&) = delete;
  ZpPlayerPrefs& operator=(const ZpPlayerPrefs&) = delete;

  // The modal preferences sheet; non-zero when the user confirmed it.
  virtual int show(ZpPrefSheetClient* client, int32_t startPage) = 0;
  // Ends an open sheet.
  virtual void close() = 0;
  // Default of "forceSoftwareRendering" when the section lacks it.
  virtual bool forceSoftwareRendering() const;

  // Reads every key with its default, all from one reading of the section; nothing is
  // written.
  void read();
  // Writes the held values in one replacement of the section file (the unchanged ones only
  // where the section lacks them); false (logged) when nothing was stored, and then the old
  // file is whole.
  bool write();
  // Holds and writes the four console keys, and only those.
  void writeConsoleGeometry(int32_t x, int32_t y, int32_t width, int32_t height);

  // Held values. get() of Renderer answers 0: use getRenderer.
  int32_t get(Key key) const;
  bool getBool(Key key) const { return get(key) != 0; }
  // Changes a held value (no write); booleans are held as 0 or 1.
  void set(Key key, int32_t value);
  VbString getRenderer() const;
  // Replaces the held renderer name (no write).
  void setRenderer(const VbString& name);

  ZpPrefSheetClient* getSheetClient() const { return mSheetClient; }
  // The open section, or null when it could not be opened (then nothing is stored).
  ZpPreferences* getSection() const { return mSection; }

protected:
  // The keys write() stores; a subclass adds its own after these.
  virtual void addWrittenKeys(ZpPreferences::Batch& batch) const;
  void setSheetClient(ZpPrefSheetClient* client) { mSheetClient = client; }
  // Reads the subclass's own keys from the section as read() found it (null: none).
  virtual void readMore(const ZpPreferences* from);

private:
  std::atomic<int32_t>& slot(Key key);
  const std::atomic<int32_t>& slot(Key key) const;
  void addKey(ZpPreferences::Batch& batch, Key key) const;
  void remember(const ZpPreferences::Batch& batch);
  // Notes each written key's text as the section holds it (the held value where it lacks
  // the key).
  void rememberStored(const ZpPreferences* from);

  ZpPrefSheetClient* mSheetClient = nullptr;
  ZpPreferences* mSection = nullptr;
  std::array<std::atomic<int32_t>, KeyCount> mValues{};
  mutable std::mutex mRendererLock;
  VbString mRenderer;
  // Each written key's text as last read or stored: a held value that differs was changed
  // by this player.
  std::map<std::string, std::string> mStored;
};

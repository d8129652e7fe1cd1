// ZpSceneManager's browser-interface calls that act on the world: routes, URL loads,
// node creation from text and URLs, the status text, and media start.
#include <algorithm>
#include <cstring>

#include "ZmManager.h"
#include "ZmSpeakerConfiguration.h"
#include "ZmTime.h"
#include "ZpBindableNode.h"
#include "ZpBindingStackMgr.h"
#include "ZpCreateVrmlCompletion.h"
#include "ZpHeadContainer.h"
#include "ZpLog.h"
#include "ZpNavController.h"
#include "ZpNode.h"
#include "ZpNodeData.h"
#include "ZpPreferences.h"
#include "ZpSceneManager.h"
#include "ZpStatus.h"
#include "ZpTimeManager.h"
#include "ZpTransactionManager.h"
#include "ZpVProto.h"
#include "ZpView.h"
#include "checkPlatform.h"

// Routes.

uint32_t ZpSceneManager::addRoute(ZpNode* from, VbString const& eventOut, ZpNode* to, VbString const& eventIn) {
  // A result of 1 says only that the change was scheduled. It does not say that the two fields
  // exist or that the route was made.
  return requestRouteChange(transactionManager_, 1, from, eventOut, to, eventIn) == ZP_TM_SCHEDULED ? 1 : 0;
}

uint32_t ZpSceneManager::deleteRoute(ZpNode* from, VbString const& eventOut, ZpNode* to, VbString const& eventIn) {
  return requestRouteChange(transactionManager_, 0, from, eventOut, to, eventIn) == ZP_TM_SCHEDULED ? 1 : 0;
}

// Turns both names into field indices first, then adds or deletes with the same pair. The names
// are matched against each node's own data, so a null node, a node without data and an unknown
// name all end as notFound.
uint32_t ZpSceneManager::applyRouteChange(int32_t add, ZpNode* fromNode, VbString const& fromName, ZpNode* toNode,
                                          VbString const& toName) {
  ZpNodeData* const fromData = fromNode != nullptr ? fromNode->getNodeData() : nullptr;
  ZpNodeData* const toData = toNode != nullptr ? toNode->getNodeData() : nullptr;
  // The two flags are swapped between the ends: 0, 1 looks up the sending side and 1, 0 the
  // receiving side. Because missing data also gives notFound, found being true proves that both
  // data pointers can be used below.
  unsigned short const out = fromData != nullptr ? fromData->getFieldIndex(fromName, 0, 1) : ZpVProto::notFound;
  unsigned short const in = toData != nullptr ? toData->getFieldIndex(toName, 1, 0) : ZpVProto::notFound;
  bool const found = out != ZpVProto::notFound && in != ZpVProto::notFound;
  if (add != 0) {
    if (!found) {
      ZpLog::postWarn(0x800006bdu, "Error: attempt to add ROUTE between unknown fields '%s' and '%s' ",
                      fromName.getString(), toName.getString());
      return ZP_FAILURE;
    }
    // Negative line: a route made at run time.
    return fromData->addRoute(out, toData, in, -1, 0, 0) != 0 ? ZP_SUCCESS : ZP_FAILURE;
  }
  // found must be tested first, since fromData may be null here. Unknown fields and a route that
  // was never there share the one warning.
  if (found && fromData->deleteRoute(out, toData, in) != 0) return ZP_SUCCESS;
  ZpLog::postWarn(0x800006beu, "Error: attempt to delete nonexistent ROUTE from '%s' to '%s' ", fromName.getString(),
                  toName.getString());
  return ZP_FAILURE;
}

// Loading URLs.

void ZpSceneManager::loadURL(VbString const* urls, uint32_t count, VbString const* parameters,
                             uint32_t parameterCount, int32_t baseIndex) {
  // A null array counts as empty whatever its count says, so the loops below never index it.
  if (urls == nullptr) count = 0;
  if (parameters == nullptr) parameterCount = 0;
  for (uint32_t i = 0; i < count; ++i) ZpLog::postTrace("loadUrl(%d) = %s", static_cast<int>(i), urls[i].getString());
  for (uint32_t i = 0; i < parameterCount; ++i)
    ZpLog::postTrace("loadUrl param(%d) = %s", static_cast<int>(i), parameters[i].getString());
  if (count == 0) {
    ZpLog::postLog(0x400005ddu, "Ignoring load of NULL url");
    return;
  }

  // Only "target=..." names a frame; other parameters that merely start with "target"
  // are not cut at a fixed position.
  VbString target;
  // The loop does not stop at a match, so the last "target=" wins. For example "target=main" gives
  // "main", the text from position 7 on.
  for (uint32_t i = 0; i < parameterCount; ++i) {
    if (std::strncmp(parameters[i].getString(), "target=", 7) == 0) target = parameters[i].getSubString(7);
  }

  // The first URL alone decides between a load and a jump. When it starts with '#', the rest of
  // the list is not used.
  if (urls[0][0] != '#') {
    // The default is filled in only on this branch. Set any earlier, it would make the target test
    // below end every '#' jump.
    if (target.isEmpty()) target = "_self";
    startTargetedLoad(urls, count, target, baseIndex);
    return;
  }
  // A jump within the world the host shows in another frame is not ours to make.
  if (!target.isEmpty()) return;
  VbString const name = urls[0].getSubString(1);
  ZpLog::postTrace("fetchUrl binding Viewpoint '%s'", name.getString());
  bindViewpointNamed(name);
}

// Searches the tree under the current root, unlike jumpToViewpointOf, which looks in the DEF name
// table. Each refusal has its own warning and leaves the binding as it was.
void ZpSceneManager::bindViewpointNamed(VbString const& name) {
  ZpNode* const node = findNodeByDefName(name);
  ZpBindableNode* const viewpoint = ZpBindingStackMgr::asKind(node, ZpBindingStackMgr::kViewpoint);
  if (node == nullptr) {
    ZpLog::postWarn(0x80000584u, "Viewpoint node named '%s' not found", name.getString());
  } else if (viewpoint == nullptr) {
    ZpLog::postWarn(0x80000583u, "Anchor tried to jump to non-Viewpoint node named %s", name.getString());
  } else if (node->isInActiveSceneGraph() == 0) {
    ZpLog::postWarn(0x80000652u, "Anchor tried to jump to Viewpoint (%s) not in active scene graph",
                    name.getString());
  } else if (navController_ != nullptr) {
    // With a navigation controller the bind is handed to it as a request. The binding stack is
    // used directly only when there is none.
    navController_->requestViewpointBind(node);
  } else {
    bindingStacks_->bindNode(viewpoint, 0);
  }
}

// Nodes from URLs and text.

void ZpSceneManager::createVrmlFromURL(VbString const* urls, uint32_t count, ZpNode* node,
                                       VbString const& eventInName) {
  ZpNodeData* const data = node != nullptr ? node->getNodeData() : nullptr;
  unsigned short const index = data != nullptr ? data->getFieldIndex(eventInName, 1, 0) : ZpVProto::notFound;
  // Field stands for "no such field" here. It is neither of the two accepted classes, so the test
  // below is decided before it reaches data, which may be null.
  ZpField::Class const cls = index != ZpVProto::notFound ? data->getFieldClass(index) : ZpField::Field;
  // The nodes are stored as a list of nodes, so anything but an MFNode field is refused.
  if ((cls != ZpField::EventIn && cls != ZpField::ExposedField) || data->getFieldType(index) != ZpField::MFNode) {
    ZpLog::postWarn(0x80000582u, "Invalid eventIn argument in createVrmlFromURL");
    return;
  }
  // The completion carries the target node and field index until the fetched nodes are built. It
  // is adopted before the start because startVrmlFromURL gives it the load and begins fetching at
  // once. With no URLs nothing starts, and it is deleted here.
  auto* completion = new ZpCreateVrmlCompletion(this, node, index);
  adoptCompletion(completion);
  if (urls == nullptr || count == 0 || !startVrmlFromURL(urls, count, completion)) delete completion;
}

// Status text.

uint32_t ZpSceneManager::setDescription(VbString const& text) {
  ZpLog::postTrace("Set Description = \"%s\"", text.getString());
  return container_ != nullptr ? container_->setStatusText(text) : ZP_FAILURE;
}

// Media start.

namespace {

// Logs the particular cause first and then the general warning at the end, which follows for every
// result but ZM_OK. It only reports: the caller goes on to apply the settings either way.
void reportMediaStart(ZmResult result) {
  if (result == ZM_OK) return;
  switch (result) {
    case ZM_COM_INIT_FAILED:
      ZpLog::postWarn(0x80000579u, "Halvorn Player's media core could not start the object model");
      ZpLog::postWarn(0x8000057au, "Failed to initialize DirectSound");
      break;
    case ZM_SOUND_CREATE_FAILED:
      ZpLog::postWarn(0x8000057au, "Failed to initialize DirectSound");
      break;
    case ZM_SOUND_COOPERATIVE_LEVEL_FAILED:
      ZpLog::postWarn(0x8000057bu, "Failed to configure DirectSound");
      break;
    case ZM_SOUND_PRIMARY_BUFFER_FAILED:
      ZpLog::postWarn(0x8000057cu, "Failed to initialize DirectSound buffer");
      ZpLog::postWarn(0x8000057du, "Halvorn Player's media core failed to start: error code 0x%x",
                      static_cast<unsigned>(result));
      break;
    default:
      ZpLog::postWarn(0x8000057du, "Halvorn Player's media core failed to start: error code 0x%x",
                      static_cast<unsigned>(result));
      break;
  }
  ZpLog::postWarn(0x8000057eu, "Failed to fully initialize the media manager.  Audio and video disabled.");
}

}  // namespace

void ZpSceneManager::startMediaManager() {
  // The preferences object belongs to this method, so both ways out have to delete it. It may be
  // null, in which case the platform check is skipped and the defaults below apply.
  ZpPreferences* const prefs = ZpPreferences::create("HalvornPlayer1.0");
  if (prefs != nullptr) {
    bool checked = false;
    prefs->getBool("Platform Checked", checked, false);
    // The flag is stored whatever checkPlatform returns, so the page is not opened again on later
    // starts that read the same preference.
    if (!checked) {
      if (checkPlatform(1) == 0) openPlatformPage();
      prefs->setBool("Platform Checked", true);
    }
  }

  ZpTimeManager* const time = getTimeManager();
  ZmManager* const media = time != nullptr ? time->getMediaManager() : nullptr;
  if (media == nullptr) {
    delete prefs;
    return;
  }
  // Stays null, and is passed on as null, if withView has no view to call the function with.
  ZmWindow* window = nullptr;
  withView([&window](ZpView* view) { window = view->getMediaWindow(); });
  reportMediaStart(media->setWindow(window));

  // These values hold when there are no preferences. They repeat the defaults passed to getInt and
  // getBool below, so change both together.
  int32_t mute = 0;
  int32_t speakers = 1;
  int32_t angle = 30;
  int32_t midiSounds = -1;
  int32_t customMidiSounds = 6;
  int32_t latency = 100;
  bool spatialize = true;
  if (prefs != nullptr) {
    prefs->getInt("mute", mute, 0);
    prefs->getBool("spatialize", spatialize, true);
    prefs->getInt("speakerConfiguration", speakers, 1);
    prefs->getInt("speakerAngle", angle, 30);
    prefs->getInt("midiSounds", midiSounds, -1);
    prefs->getInt("customMidiSounds", customMidiSounds, 6);
    prefs->getInt("startUpLatency", latency, 100);
  }
  static char const* const muteTraces[] = {
      "ZpSceneManager:  setting mute to MUTE_NOT_ACTIVE\n",
      "ZpSceneManager:  setting mute to MUTE_MINIMIZED\n",
      "ZpSceneManager:  setting mute to MUTE_NEVER\n",
  };
  // The range test protects both the array index and the cast. A stored 3 or -1 leaves the audible
  // mode untouched.
  if (mute >= 0 && mute <= 2) {
    ZpLog::postTrace("%s", muteTraces[mute]);
    media->setAudibleMode(static_cast<ZmAudibleMode_s>(mute));
  }
  media->setSpatializeSounds(spatialize ? 1 : 0);
  ZmSpeakerConfiguration configuration;
  // 0 and 2 are the special values; 1 and any unknown number give stereo.
  configuration.type = speakers == 0   ? ZmSpeakerConfiguration::HEADPHONES
                       : speakers == 2 ? ZmSpeakerConfiguration::MONO
                                       : ZmSpeakerConfiguration::STEREO;
  // Clamped before narrowing to 16 bits: 40000 becomes 32767, where a bare cast would wrap to
  // -25536.
  configuration.angle = static_cast<int16_t>(std::clamp(angle, -32768, 32767));
  media->setSpeakerConfig(configuration);
  // midiSounds works as a switch: -1 passes -1 and ignores customMidiSounds, while any other value
  // uses the custom count. So 0 with 6 gives 6, and a custom count of -5 is raised to -1.
  media->setMaxAudioChannels(static_cast<int16_t>(midiSounds == -1 ? -1 : std::clamp(customMidiSounds, -1, 32767)));
  // Widened before multiplying, as 32 bits would overflow from a latency of 2147484 up. The
  // default 100 becomes 100000.
  media->setStartUpLatency(ZmTime(0, static_cast<int64_t>(latency) * 1000));
  delete prefs;
}

#include "ZjsNatives.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "VbArray.h"
#include "VbName.h"
#include "VbString.h"
#include "ZjsBoundedText.h"
#include "ZpBaseURLList.h"
#include "ZjsFieldValues.h"
#include "ZjsLanguage.h"
#include "ZjsMatrixNatives.h"
#include "ZjsProtectedCall.h"
#include "ZpField.h"
#include "ZpNode.h"
#include "ZpNodeAtWork.h"
#include "ZpNodeData.h"
#include "ZpSceneAPI.h"
#include "ZpSceneManager.h"

namespace {

ZpNode* nodeArg(duk_context* ctx, duk_idx_t idx) {
  // A node the script was made to let go of has a null handle.
  if (duk_is_null(ctx, idx)) (void)duk_type_error(ctx, "node no longer exists for this script");
  if (!duk_is_pointer(ctx, idx)) (void)duk_type_error(ctx, "node expected");
  return static_cast<ZpNode*>(duk_get_pointer(ctx, idx));
}

VbString stringArg(duk_context* ctx, duk_idx_t idx) {
  duk_size_t length = 0;
  char const* text = duk_safe_to_lstring(ctx, idx, &length);
  return VbString(text, static_cast<int32_t>(length));
}

// Into a list the caller owns: reading an element may raise (a hole reads through the
// prototype, where a script may have put a getter).
void stringsArg(duk_context* ctx, duk_idx_t idx, std::vector<VbString>& strings) {
  if (!duk_is_array(ctx, idx)) return;
  duk_size_t const n = duk_get_length(ctx, idx);
  for (duk_size_t i = 0; i < n; ++i) {
    duk_get_prop_index(ctx, idx, static_cast<duk_uarridx_t>(i));
    strings.push_back(stringArg(ctx, -1));
    duk_pop(ctx);
  }
}

ZpSceneAPI* browser(duk_context* ctx) {
  ZpSceneAPI* const api = ZjsLanguage::of(ctx)->getSceneAPI();
  if (api == nullptr) (void)duk_error(ctx, DUK_ERR_ERROR, "no browser for this script");
  return api;
}

// Calls the prelude helper name on the values at the top (count of them), leaving its result.
void helper(duk_context* ctx, char const* name, duk_idx_t count) {
  duk_get_global_string(ctx, DUK_HIDDEN_SYMBOL("H"));
  duk_get_prop_string(ctx, -1, name);
  duk_insert(ctx, -2 - count);
  duk_insert(ctx, -1 - count);
  duk_call_method(ctx, count);
}

// A script's relative URL is resolved against its own base URL.
VbString expand(duk_context* ctx, ZpSceneAPI* api, VbString const& url) {
  auto* const manager = dynamic_cast<ZpSceneManager*>(api);
  if (manager == nullptr) return url;
  VbString out;
  manager->expandURL(url, out, ZjsLanguage::of(ctx)->getBaseURLIndex());
  return out.isEmpty() ? url : out;
}

// What a script builds from text or URLs belongs to the script: its relative URLs resolve
// against the script's URL and it shares the script's origin, whatever file the scene
// reads meanwhile.
class ScriptBase {
public:
  ScriptBase(duk_context* ctx, ZpSceneAPI* api) : atWork_(ZjsLanguage::of(ctx)->scriptNode()) {
    auto* const manager = dynamic_cast<ZpSceneManager*>(api);
    int32_t const index = ZjsLanguage::of(ctx)->getBaseURLIndex();
    if (manager != nullptr && index >= 0) own_.emplace(manager->getBaseURLList(), index);
  }

private:
  // What the engine says of the work, in initialize as in an event, names the Script.
  ZpNodeAtWork const atWork_;
  std::optional<ZpBaseURLList::ThreadCurrent> own_;
};

duk_ret_t mark(duk_context* ctx) {
  ZjsLanguage::of(ctx)->markEventOut(static_cast<unsigned short>(duk_require_int(ctx, 0)));
  return 0;
}

duk_ret_t hold(duk_context* ctx) {
  ZjsLanguage::of(ctx)->holdNode(nodeArg(ctx, 0));
  return 0;
}

duk_ret_t nodeKey(duk_context* ctx) {
  char key[32];
  std::snprintf(key, sizeof key, "%p", duk_get_pointer(ctx, 0));
  duk_push_string(ctx, key);
  return 1;
}

duk_ret_t nodeText(duk_context* ctx) {
  ZjsLanguage* const language = ZjsLanguage::of(ctx);
  ZpNode* const node = nodeArg(ctx, 0);
  // A node sharing others many times over writes text without end: the writing stops one
  // byte past what the script's heap has room for (the string is then refused as any
  // other allocation over the limit), or at the end of the call's budget.
  // No error is raised while the stream or the text lives: the refused string's error
  // stops in a protected call and is raised once both went.
  bool opened = false;
  bool late = false;
  bool pushed = false;
  {
    std::string written;
    {
      ZjsBoundedText text(language->room() + 1);
      opened = text.open();
      if (opened) {
        node->write(text.file(), 0, 2);
        written = text.close();
      }
    }
    late = opened && language->timeIsUp();
    if (opened && !late)
      pushed = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
        duk_push_lstring(c, written.data(), written.size());
        return 1;
      });
  }
  if (!opened) return duk_error(ctx, DUK_ERR_ERROR, "no memory for node text");
  if (late) return duk_range_error(ctx, "execution timeout");
  return pushed ? 1 : duk_throw(ctx);
}

// [value] for an eventOut or exposedField; undefined for a name the node does not have.
duk_ret_t nodeField(duk_context* ctx) {
  ZpNode* const node = nodeArg(ctx, 0);
  bool ok = false;
  {
    VbString const name = stringArg(ctx, 1);
    ok = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
      ZpNodeData* const data = node->getNodeData();
      unsigned short const index = data != nullptr ? data->getFieldIndex(name, 1, 1) : 0xFFFF;
      if (index == 0xFFFF) return 0;
      ZpField::Class const cls = data->getFieldClass(index);
      if (cls == ZpField::EventIn) return duk_type_error(c, "eventIn '%s' cannot be read", name.getString());
      if (cls == ZpField::Field) return duk_type_error(c, "field '%s' is not accessible", name.getString());
      ZpField* const field = data->getField(static_cast<int>(index));
      field->pullValues(data, static_cast<short>(index));
      duk_push_int(c, field->getType());
      ZjsFieldValues::push(c, field->pullFromRoutes(data, static_cast<short>(index)));
      helper(c, "inn", 2);
      duk_push_array(c);
      duk_swap_top(c, -2);
      duk_put_prop_index(c, -2, 0);
      return 1;
    });
  }
  return ok ? 1 : duk_throw(ctx);
}

duk_ret_t nodeSet(duk_context* ctx) {
  ZjsLanguage* const language = ZjsLanguage::of(ctx);
  ZpNode* const node = nodeArg(ctx, 0);
  bool ok = false;
  {
    VbString const name = stringArg(ctx, 1);
    ok = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
      ZpNodeData* const data = node->getNodeData();
      unsigned short const index = data != nullptr ? data->getFieldIndex(name, 1, 0) : 0xFFFF;
      if (index == 0xFFFF) return duk_type_error(c, "node has no eventIn '%s'", name.getString());
      ZpField::Class const cls = data->getFieldClass(index);
      if (cls != ZpField::EventIn && cls != ZpField::ExposedField)
        return duk_type_error(c, "'%s' is not an eventIn", name.getString());
      // The prelude refuses a value of the wrong type with an error.
      duk_push_int(c, data->getFieldType(static_cast<int>(index)));
      duk_dup(c, 2);
      helper(c, "coerceOut", 2);
      if (node != language->scriptNode()) language->warnDirectOutput();
      language->queueNodeEvent(node, index, -1);
      return 0;
    });
  }
  return ok ? 0 : duk_throw(ctx);
}

duk_ret_t print(duk_context* ctx) {
  ZjsLanguage::of(ctx)->print(duk_safe_to_string(ctx, 0));
  return 0;
}

duk_ret_t browserValue(duk_context* ctx) {
  ZpSceneAPI* const api = browser(ctx);
  switch (duk_require_int(ctx, 0)) {
    case 0: duk_push_string(ctx, api->getName().getString()); break;
    case 1: duk_push_string(ctx, api->getVersion().getString()); break;
    case 2: duk_push_number(ctx, api->getCurrentSpeed()); break;
    case 3: duk_push_number(ctx, api->getCurrentFrameRate()); break;
    default: {
      bool pushed = false;
      {
        std::string const url = api->getWorldURL().getString();
        pushed = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
          duk_push_string(c, url.c_str());
          return 1;
        });
      }
      if (!pushed) return duk_throw(ctx);
    }
  }
  return 1;
}

duk_ret_t replaceWorld(duk_context* ctx) {
  ZpSceneAPI* const api = browser(ctx);
  bool read = false;
  {
    std::vector<ZpNode*> nodes;
    read = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
      duk_size_t const n = duk_is_array(c, 0) ? duk_get_length(c, 0) : 0;
      for (duk_size_t i = 0; i < n; ++i) {
        duk_get_prop_index(c, 0, static_cast<duk_uarridx_t>(i));
        if (duk_is_pointer(c, -1)) nodes.push_back(static_cast<ZpNode*>(duk_get_pointer(c, -1)));
        duk_pop(c);
      }
      return 0;
    });
    if (read) api->replaceWorld(nodes.data(), static_cast<int32_t>(nodes.size()));
  }
  if (!read) return duk_throw(ctx);
  // Gathering a world of many nodes may pass the budget: then nothing was replaced.
  if (ZjsLanguage::of(ctx)->timeIsUp()) return duk_range_error(ctx, "execution timeout");
  return 0;
}

// [array of the script's objects for the nodes of udata, a VbArray<ZpNode*>].
duk_ret_t wrapNodes(duk_context* ctx, void* udata) {
  duk_idx_t const array = duk_push_array(ctx);
  duk_uarridx_t at = 0;
  for (ZpNode* node : *static_cast<VbArray<ZpNode*>*>(udata)) {
    if (node == nullptr) continue;
    duk_push_pointer(ctx, node);
    helper(ctx, "node", 1);
    duk_put_prop_index(ctx, array, at++);
  }
  return 1;
}

duk_ret_t createFromString(duk_context* ctx) {
  ZpSceneAPI* const api = browser(ctx);
  ZjsLanguage* const language = ZjsLanguage::of(ctx);
  // The call's deadline ends the parse and the build.
  VbArray<ZpNode*>* made = nullptr;
  {
    ScriptBase const base(ctx, api);
    made = api->createVrmlFromString(stringArg(ctx, 0));
  }
  if (language->timeIsUp()) {
    if (made != nullptr)
      for (ZpNode* node : *made)
        if (node != nullptr) node->unref();
    delete made;
    return duk_range_error(ctx, "execution timeout");
  }
  if (made == nullptr) {
    duk_push_array(ctx);
    return 1;
  }
  // Making the script's node objects runs script code, which may raise an error (the
  // deadline): raised through here by longjmp, it would skip the release of the list and
  // its references. They are made in a protected call, and the error raised once both went.
  duk_int_t const wrapped = duk_safe_call(ctx, &wrapNodes, made, 0, 1);
  // The script's node objects hold their own references now.
  for (ZpNode* node : *made)
    if (node != nullptr) node->unref();
  delete made;
  if (wrapped != DUK_EXEC_SUCCESS) return duk_throw(ctx);
  return 1;
}

duk_ret_t createFromURL(duk_context* ctx) {
  ZpSceneAPI* const api = browser(ctx);
  ZpNode* const node = nodeArg(ctx, 1);
  bool read = false;
  {
    std::vector<VbString> urls;
    VbString event;
    read = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
      stringsArg(c, 0, urls);
      event = stringArg(c, 2);
      return 0;
    });
    if (read) {
      for (VbString& url : urls) url = expand(ctx, api, url);
      ScriptBase const base(ctx, api);
      api->createVrmlFromURL(urls.data(), static_cast<uint32_t>(urls.size()), node, event);
    }
  }
  return read ? 0 : duk_throw(ctx);
}

duk_ret_t route(duk_context* ctx) {
  ZpSceneAPI* const api = browser(ctx);
  ZjsLanguage::of(ctx)->warnDirectOutput();
  ZpNode* const from = nodeArg(ctx, 1);
  ZpNode* const to = nodeArg(ctx, 3);
  VbString const eventOut = stringArg(ctx, 2);
  VbString const eventIn = stringArg(ctx, 4);
  if (duk_to_boolean(ctx, 0))
    api->addRoute(from, eventOut, to, eventIn);
  else
    api->deleteRoute(from, eventOut, to, eventIn);
  return 0;
}

duk_ret_t loadURL(duk_context* ctx) {
  ZpSceneAPI* const api = browser(ctx);
  bool read = false;
  {
    std::vector<VbString> urls;
    std::vector<VbString> parameters;
    read = ZjsProtectedCall::run(ctx, [&](duk_context* c) -> duk_ret_t {
      stringsArg(c, 0, urls);
      stringsArg(c, 1, parameters);
      return 0;
    });
    if (read)
      api->loadURL(urls.data(), static_cast<uint32_t>(urls.size()), parameters.data(),
                   static_cast<uint32_t>(parameters.size()), ZjsLanguage::of(ctx)->getBaseURLIndex());
  }
  return read ? 0 : duk_throw(ctx);
}

duk_ret_t setDescription(duk_context* ctx) {
  browser(ctx)->setDescription(stringArg(ctx, 0));
  return 0;
}

}  // namespace

void ZjsNatives::push(duk_context* ctx) {
  static constexpr duk_function_list_entry natives[] = {
      {"mark", &mark, 1},
      {"hold", &hold, 1},
      {"nodeKey", &nodeKey, 1},
      {"nodeText", &nodeText, 1},
      {"nodeField", &nodeField, 2},
      {"nodeSet", &nodeSet, 3},
      {"print", &print, 1},
      {"browser", &browserValue, 1},
      {"replaceWorld", &replaceWorld, 1},
      {"createFromString", &createFromString, 1},
      {"createFromURL", &createFromURL, 3},
      {"route", &route, 5},
      {"loadURL", &loadURL, 2},
      {"setDescription", &setDescription, 1},
      {nullptr, nullptr, 0},
  };
  duk_push_object(ctx);
  duk_put_function_list(ctx, -1, natives);
  ZjsMatrixNatives::add(ctx, -1);
}

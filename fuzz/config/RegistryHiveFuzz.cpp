// libFuzzer target for a registry hive: the input is the hive's file. It is read (a hive
// that cannot be read is set aside for a fresh one), a value is stored into it as a
// registration stores one, and the file is read again by a second hive object, as another
// player would: it must hold what the first one holds, the stored value with it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "FuzzScratchFolder.h"
#include "ZsRegistryHive.h"

namespace {

using Key = ZsRegistryHive::Key;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "hive_fuzz: %s\n", what);
  std::abort();
}

// Every key with its values, in the hive's own order.
void describe(const Key& key, const std::string& path, std::string& out) {
  out += "key " + path + "\n";
  for (const ZsRegistryHive::Value& value : key.values) {
    out += "  " + value.name + " " + std::to_string(value.type) + " ";
    out.append(value.data.begin(), value.data.end());
    out += "\n";
  }
  for (const auto& [name, child] : key.subkeys) describe(*child, path + "\\" + child->name, out);
}

std::string describe(ZsRegistryHive& hive) {
  std::string out;
  hive.read([&](const Key& root) {
    describe(root, "", out);
    return 0L;
  });
  return out;
}

// What a registration does: a key made where missing, a value set or replaced.
long store(Key& root) {
  Key* key = root.make({"CLSID", "{00000000-0000-0000-0000-000000000001}", "InprocServer32"});
  const std::string text = "/usr/lib/halvorn/libhv10_axuzp.so";
  ZsRegistryHive::Value* value = key->findValue("ThreadingModel");
  if (!value) {
    key->values.push_back({"ThreadingModel", REG_SZ, {}});
    value = &key->values.back();
  }
  value->type = REG_SZ;
  value->data.assign(text.begin(), text.end());
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string file = fuzzScratchFolder("hive_fuzz") + "/classes_root.hive";
  std::error_code ignored;
  std::filesystem::remove(file + ".corrupt", ignored);
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  const std::vector<std::string> seeds = {"SOFTWARE\\Halvorn\\KelRenderer\\1.0"};
  std::string expected;
  {
    ZsRegistryHive hive(file, seeds);
    // The same change on a copy of what was read: what the file must hold afterwards.
    hive.read([&](const Key& root) {
      std::unique_ptr<Key> copy = root.clone();
      store(*copy);
      describe(*copy, "", expected);
      return 0L;
    });
    if (hive.modify([](Key& root) { return store(root); }) != 0) fail("the value was not stored");
    if (describe(hive) != expected) fail("the hive does not hold what was stored");
  }
  ZsRegistryHive again(file, seeds);
  if (describe(again) != expected) fail("the file read again differs from what was stored");
  if (std::filesystem::exists(file + ".corrupt")) {
    // Set aside whole: nothing of the user's file is lost.
    std::ifstream kept(file + ".corrupt", std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
    if (bytes != std::string(reinterpret_cast<const char*>(data), size)) fail("the hive set aside is not the file");
  }
  return 0;
}

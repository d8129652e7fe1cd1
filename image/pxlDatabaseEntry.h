#pragma once

#include "pxlDatabase.h"
#include "pxlNameKey.h"

class pxlMatchNode;
class pxlNameDict;

// A database entry as the database file's parser makes it: the entry, its key in
// the dictionary, its match expression and the name as scanned.
class pxlDatabaseEntry : public pxlDatabase {
 public:
  // Inserts the entry's key into dict at once; isInDictionary says whether it fit.
  pxlDatabaseEntry(const char* name, pxlNameDict* dict);
  ~pxlDatabaseEntry() override;

  // The entry a dictionary key of the format database belongs to.
  static pxlDatabaseEntry* fromKey(pxlNameKey* key);

  pxlNameKey* getKey() const { return key_; }
  bool isInDictionary() const { return inDictionary_; }
  const pxlMatchNode* getMatch() const { return match_; }

  // Attribute setters; each replaces what an earlier attribute of its kind set.
  void setMatch(pxlMatchNode* match);
  void setDescription(const char* text);
  void setDSOName(const char* text);
  void setSubsystem(const char* text);
  // Takes a list head holding pxlSuffixItem elements.
  void setSuffixes(pxlListItem* head);
  void setAccess(int access) { access_ = access; }

 private:
  class Key : public pxlNameKey {
   public:
    Key(const char* name, pxlDatabaseEntry* owner) : pxlNameKey(name), entry(owner) {}
    pxlDatabaseEntry* entry;
  };

  Key* key_;
  pxlMatchNode* match_;
  char* parsedName_;
  bool inDictionary_;
};

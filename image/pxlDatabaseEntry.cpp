/*
 * Builds an entry with its dictionary key and keeps what the parser hands over: strings are
 * copied, while match trees and suffix lists are taken over and freed on replacement or
 * destruction.
 */
#include "pxlDatabaseEntry.h"

#include <cstdlib>
#include <cstring>

#include "pxlMatchNode.h"
#include "pxlNameDict.h"
#include "pxlSuffixItem.h"

namespace {

void replaceText(char*& field, const char* text) {
  std::free(field);
  field = text ? strdup(text) : nullptr;
}

}  // namespace

// The key is built before insert() receives it, an order that follows the member declarations.
pxlDatabaseEntry::pxlDatabaseEntry(const char* name, pxlNameDict* dict)
    : pxlDatabase(name), key_(new Key(name, this)), match_(nullptr), parsedName_(strdup(name ? name : "")),
      inDictionary_(dict && dict->insert(key_) == 1) {}

// Does not take the key out of the dictionary; whoever deletes an inserted entry removes the key
// first.
pxlDatabaseEntry::~pxlDatabaseEntry() {
  delete match_;
  std::free(parsedName_);
  delete key_;
}

pxlDatabaseEntry* pxlDatabaseEntry::fromKey(pxlNameKey* key) {
  return key ? static_cast<Key*>(key)->entry : nullptr;
}

void pxlDatabaseEntry::setMatch(pxlMatchNode* match) {
  delete match_;
  match_ = match;
}

void pxlDatabaseEntry::setDescription(const char* text) { replaceText(description_, text); }
void pxlDatabaseEntry::setDSOName(const char* text) { replaceText(dsoName_, text); }
void pxlDatabaseEntry::setSubsystem(const char* text) { replaceText(subsystem_, text); }

void pxlDatabaseEntry::setSuffixes(pxlListItem* head) {
  // Setting the same head again must not free it.
  if (suffixes_ == head) return;
  if (suffixes_) {
    while (!suffixes_->isEmptyHead()) delete static_cast<pxlSuffixItem*>(suffixes_->next);
    delete suffixes_;
  }
  suffixes_ = head;
}

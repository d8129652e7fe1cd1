#pragma once
// Index lists as the face and line sets keep them: their own copy of what they are given.
#include <vector>

// Copies length entries of list into target; null or a length below 1 empties it. When
// memory runs out the list is left empty and a warning names the owner.
void kelCopyIndexList(std::vector<int>& target, const int* list, int length, const char* owner);

/*
 * Defines the shared door state and builds its key set.
 */
#include "doorlib/core/door_state.h"

DoorState Door;

std::string AllCharacters() {
  std::string keys(255, '\0');
  // Character 1 lands at index 0, 255 at 254.
  for (int c = 1; c <= 255; c++) keys[size_t(c - 1)] = char(c);
  return keys;
}

#include "doorlib/core/door_state.h"

DoorState Door;

std::string AllCharacters() {
  std::string keys;
  for (int c = 1; c <= 255; c++) keys += char(c);
  return keys;
}

#pragma once

// Reads StringCommand and StringArgument, writes StringResult; leaves
// StringCommand upper-cased.
void StringService();

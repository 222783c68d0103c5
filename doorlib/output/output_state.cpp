/*
 * Defines the one shared instance behind each extern in the header.
 */
#include "doorlib/output/output_state.h"

OutputState Output;
std::string StringCommand;
std::string StringArgument;
std::string StringResult;

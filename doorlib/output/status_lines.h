#pragma once

void UpdateStatusLines();

#pragma once
// The resource-item texts (foundation/ResourceText.h) with the shell's settings
// and message boxes, as the shell's dialogs use them together.
#include "app/shell/settings/GenGlobal.h"
#include "foundation/ResourceText.h"

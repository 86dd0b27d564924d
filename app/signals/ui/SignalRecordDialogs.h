#pragma once
// Registers the signal record settings page (page 57) with its per-channel recording dialogs.
// Called once at start-up, before the pages are created.
void InstallSignalRecordDialogs();

#pragma once
// Gives the signal record settings page (page 57) its per-channel recording dialogs.
// Called once at start-up, before the pages are created.
void InstallSignalRecordDialogs();

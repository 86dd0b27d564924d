#pragma once
// Hands the configuration classes of every device family to the registry.
// Called once at start-up, before the first configuration is created.
void RegisterDeviceCfgFamilies();

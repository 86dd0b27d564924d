#pragma once
// Cascading of the TERVIXFD network loggers: how many slaves a master model
// offers, where their CAN channel numbers start, the range labels of the
// slaves and the limits of the count and start-channel fields.
#include "app/config/CANFDCfg.h"

#include <array>
#include <string>

// Slaves a master of the model edits: 1 on index 15 and 17, 4 on index 19, else 0.
int CascadeSlaveCount(int type);
// First channel number of slave 0: 4 (index 15), 6 (17), 8 (19), else 0.
int CascadeFirstChannel(int type);
// "(CAN%d-CAN%d)" with first and first + count - 1, "(CAN%d)" for one channel, empty for none.
std::wstring CascadeRangeText(int first, int count);
// The four range labels: the model's slaves numbered one after the other from
// the first channel, the other labels (and all of them for a slave) empty.
std::array<std::wstring, kCanFdCascadeSlaves> CascadeRangeLabels(int type, const CANFDCascadeCfg& cfg, bool master);

// The role the page loaded last: 1 slave, 0 master (process-wide).
int GetCascadeRoleFlag();
void SetCascadeRoleFlag(int slave);

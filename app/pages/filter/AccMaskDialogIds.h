#pragma once
// The two acceptance bit editors (data bytes, CAN identifier): their ids,
// shared with their tests.

constexpr int IDD_BYTE_ACC_MASK = 179;
constexpr int IDD_CANID_ACC_MASK = 2024;

constexpr int IDC_ACC_REPORT = 1023;
constexpr int IDC_ACC_NOTE = 1065;  // data-byte editor only
constexpr int IDC_ACC_OK = 1;
constexpr int IDC_ACC_CANCEL = 2;

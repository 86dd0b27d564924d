#pragma once
// Page 56, cascading of the TERVIXFD network loggers: its ids, shared with its tests.
#include "platform/WinTypes.h"

constexpr int IDD_CASCADE_PAGE = 56;
constexpr int IDD_CASCADE_TEMPLATE = 2070;

constexpr int IDC_CASCADE_GROUP = 1582;        // string 116
constexpr int IDC_CASCADE_ENABLE = 1595;       // string 1341
constexpr int IDC_CASCADE_ROLE_LABEL = 1190;   // string 1342
constexpr int IDC_CASCADE_MASTER = 1581;       // string 1343
constexpr int IDC_CASCADE_SLAVE = 1580;        // string 1344
constexpr int IDC_CASCADE_START = 1614;        // first channel of a slave, 0..7
constexpr int IDC_CASCADE_START_LABEL = 1615;  // "CAN起始通道号："

// Per slave 0..3.
constexpr int IDC_SLAVE_NAME[4] = {1596, 1602, 1608, 1620};         // "从机0".."从机3"
constexpr int IDC_SLAVE_RANGE[4] = {1597, 1603, 1609, 1621};        // "(CAN8-CAN15)"
constexpr int IDC_SLAVE_ENABLE[4] = {1598, 1604, 1610, 1622};       // "使能"
constexpr int IDC_SLAVE_COUNT[4] = {1599, 1605, 1611, 1623};        // CAN channels, 0..8
constexpr int IDC_SLAVE_COUNT_LABEL[4] = {1600, 1606, 1612, 1624};  // "CAN通道数："
constexpr int IDC_SLAVE_FORWARD[4] = {1601, 1607, 1613, 1625};      // "转发CAN报文"

constexpr UINT IDS_CASCADE_GROUP = 116;
constexpr UINT IDS_CASCADE_ENABLE = 1341;
constexpr UINT IDS_CASCADE_ROLE = 1342;
constexpr UINT IDS_CASCADE_MASTER = 1343;
constexpr UINT IDS_CASCADE_SLAVE = 1344;

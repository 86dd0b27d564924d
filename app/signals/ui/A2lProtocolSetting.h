#pragma once
// The protocol tab of the recording dialog: the XCP-on-CAN link of one channel
// (addresses, byte order, CAN type and frame sizes) and the seed-and-key library. The
// page holds no copy of the record: it shows one on load and writes into one on save.
#include "app/kit/CtrlHost.h"

#include <QWidget>

struct XcpConfigInfo;
class QComboBox;

class A2lProtocolSetting : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    explicit A2lProtocolSetting(QWidget* parent = nullptr);

    void LoadConfig(const XcpConfigInfo& info);
    // Everything but the address granularity, the version and the seed-key path.
    void SaveConfig(XcpConfigInfo& info);
    std::wstring GetSeedKeyPath() const;
    // The page and its controls; the seed-key path and its button follow the check box.
    void EnableAll(bool enable);

private:
    void OnCanTypeChange();
    void OnBrowseSeedKey();

    QComboBox* m_canType = nullptr;
    QComboBox* m_maxDlc = nullptr;
};

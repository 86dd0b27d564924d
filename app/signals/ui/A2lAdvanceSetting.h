#pragma once
// The advanced tab of the recording dialog: block mode, time-outs, DAQ and time-stamp
// options of one channel's XCP link. The page shows a record on load and writes into
// one on save; it holds no copy.
#include "app/kit/CtrlHost.h"

#include <QWidget>

struct XcpConfigInfo;

class A2lAdvanceSetting : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    explicit A2lAdvanceSetting(QWidget* parent = nullptr);

    void LoadConfig(const XcpConfigInfo& info);
    void SaveConfig(XcpConfigInfo& info);
    // The controls that follow; those the device does not support stay disabled, and
    // the time-stamp switch is left as it is.
    void EnableControls(bool enable);
    // The page and every control on it, then EnableControls.
    void EnableAll(bool enable);
};

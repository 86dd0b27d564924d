#pragma once
// The DAQ event tab of the recording dialog: the event channels of one channel's XCP
// link. Unlike the other tabs it edits the record at once (add, delete, apply) and then
// tells its owner, which refreshes the acquisition choices of its rows.
#include "app/kit/CtrlHost.h"

#include <QWidget>

#include <functional>

struct DaqEventInfo;
struct XcpConfigInfo;
class CReportList;

// The list's text of a time unit, and back (0 for a text that is none).
QString DaqTimeUnitText(int unit);
int DaqTimeUnitFromText(const QString& text);

class A2lDAQEvent : public QWidget, public CCtrlHost {
    Q_OBJECT
public:
    // The page edits `info`'s event list; the record outlives the page.
    explicit A2lDAQEvent(XcpConfigInfo& info, QWidget* parent = nullptr);

    // One row per event of the record.
    void LoadEvents();
    // The record's events from the rows; each keeps its kind (DAQ, STIM).
    void SaveEvents();
    void SetChangedCallback(std::function<void()> changed) { m_changed = std::move(changed); }

    void OnAdd();
    void OnDelete();
    void OnApply();

private:
    void OnSelect();
    void ShowEntry(const DaqEventInfo& entry);
    void Changed();

    XcpConfigInfo& m_info;
    std::function<void()> m_changed;
    CReportList* m_list = nullptr;
};

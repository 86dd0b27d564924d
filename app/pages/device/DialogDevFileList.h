#pragma once
// The record files of a USB logger, one row each with a check box, embedded
// in the transfer page's first tab. A click on the file column's header ticks
// every row, the next one clears them all; ticking single rows leaves the
// header's box as it is.
#include "app/config/IDeviceMgr.h"

#include <QWidget>

#include <vector>

class CReportList;

class CDialogDevFileList : public QWidget {
    Q_OBJECT
public:
    explicit CDialogDevFileList(QWidget* parent = nullptr);

    // The records the rows show; RefillList shows them.
    void SetFiles(std::vector<DevFileRecord> files) { m_files = std::move(files); }
    const std::vector<DevFileRecord>& Files() const { return m_files; }
    // Deletes every row and adds one per record: its path and its size.
    void RefillList();
    // The records of the ticked rows, in row order (out emptied first); 1.
    int GetCheckedFiles(std::vector<DevFileRecord>& out) const;
    // Column titles in the current language.
    void Retext();
    CReportList* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetAllChecked(bool on);

    CReportList* m_list;
    std::vector<DevFileRecord> m_files;
};

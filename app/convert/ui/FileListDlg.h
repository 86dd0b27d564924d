#pragma once
// The source files of the last scan (template 149): one row per record file
// with its time span and a check box that decides whether it is converted;
// the header's box checks or clears them all.
#include "app/convert/ui/ConvertListeners.h"
#include "app/kit/CtrlHost.h"

#include <QWidget>

class CReportList;

class CFileListDlg : public QWidget, public CCtrlHost, public IOnDataRecvListener, public IOnUpdateLangListener {
    Q_OBJECT
public:
    class IOnItemStateChangedListener {
    public:
        virtual void OnItemStateChanged(int row, int checked) = 0;

    protected:
        ~IOnItemStateChangedListener() = default;
    };

    explicit CFileListDlg(QWidget* parent = nullptr);

    void SetItemStateChangedListener(IOnItemStateChangedListener* listener) { m_listener = listener; }
    void OnRecvFileInfo(const SourceFileInfo& entry) override;
    void OnUpdateLang() override { ApplyTexts(); }

    // Every row checked or cleared; each change reaches the listener.
    void SetAllChecked(bool checked);
    void DeleteAllItems();

    CReportList* List() const { return m_list; }

private:
    CReportList* m_list;
    IOnItemStateChangedListener* m_listener = nullptr;
};

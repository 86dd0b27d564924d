#pragma once
// The about box: program title and version.
#include "app/kit/BaseDlg.h"

class CAboutDlg : public CBaseDlg {
    Q_OBJECT
public:
    enum { IDC_VERSION_TEXT = 1087, IDC_COPYRIGHT = 1088, IDC_OK = 1 };
    explicit CAboutDlg(QWidget* parent = nullptr) : CBaseDlg(100, parent) {}
    // "<title> V2.66.11"
    static QString VersionText();

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void UpdateLanguage() override;
};

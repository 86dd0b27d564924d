/*
 * Lays out the about box and fills its version line. BuildDialog creates the controls and binds
 * two of them to template texts; the version label is not bound, so OnDialogInit composes its
 * text, and UpdateLanguage calls that again.
 */
#include "app/shell/start/AboutDlg.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/shell/ids/ShellIds.h"
#include "foundation/Version.h"
#include "platform/NumText.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

QString CAboutDlg::VersionText() {
    // Minor and patch are padded to two digits: 2, 66, 11 gives "V2.66.11", and a minor of 5 would
    // give "05".
    return QString::fromStdWString(plat::WFormat(L"%ls V%d.%02d.%02d", LoadLangString(IDS_APP_TITLE).c_str(),
                                                 kVersionMajor, kVersionMinor, kVersionPatch));
}

void CAboutDlg::BuildDialog() {
    auto* grid = new QGridLayout(this);
    auto* icon = new QLabel(this);
    icon->setPixmap(GetAppIcon().pixmap(48, 48));
    grid->addWidget(icon, 0, 0, 2, 1, Qt::AlignTop);
    grid->addWidget(AddCtrl<QLabel>(IDC_VERSION_TEXT), 0, 1);
    grid->addWidget(AddCtrl<QLabel>(IDC_COPYRIGHT), 1, 1);
    auto* ok = AddCtrl<QPushButton>(IDC_OK);
    ok->setDefault(true);
    grid->addWidget(ok, 2, 1, Qt::AlignRight);
    grid->setHorizontalSpacing(16);
    BindTemplateText(IDC_COPYRIGHT);
    BindTemplateText(IDC_OK);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

BOOL CAboutDlg::OnDialogInit() {
    if (auto* text = Ctrl<QLabel>(IDC_VERSION_TEXT)) text->setText(VersionText());
    return TRUE;
}

void CAboutDlg::UpdateLanguage() {
    CBaseDlg::UpdateLanguage();
    // The title inside the version text comes from the language resource, so it has to be composed
    // anew.
    OnDialogInit();
}

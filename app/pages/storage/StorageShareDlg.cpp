/*
 * Builds percentage shares from an edit, a slider and an optional box, and keeps a page's share
 * widgets and its share model in agreement. A change travels from the edit's text to the slider
 * and then to a callback, from which the owner page renews its total; a slider move enters the
 * same path by writing the edit. AddShareRow makes such a row on a page or inside a share dialog.
 * The board finds a share's widget by kind and index, and wraps model operations in a read of the
 * widgets before and a write to them after.
 */
#include "app/pages/storage/StorageShareDlg.h"

#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"
#include "app/config/CANFDJson.h"
#include "app/kit/ComboTable.h"
#include "app/kit/KitMessages.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TabHost.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/storage/StorageShareIds.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>

namespace {

const NumberRule kShareRule{.min = 0, .max = 100};
// Marks the edits LinkShareEditSlider set up.
constexpr const char* kShareEditProperty = "shareEdit";
// Set while a number past 100 the user typed waits for its message.
constexpr const char* kTypedPastMaxProperty = "typedPastMax";

}  // namespace

// Finds edits at any depth below the page, tabs included, and takes the control id from the object
// name. Dialogs of one kind repeat the same ids, so within carries the parent widget that tells
// two such edits apart.
std::vector<FieldInfo> ShareNumberRows(const QWidget* page) {
    std::vector<FieldInfo> rows;
    for (CRangeNumber* edit : page->findChildren<CRangeNumber*>()) {
        if (!edit->property(kShareEditProperty).toBool()) continue;
        FieldInfo f = NumberFieldInfo(edit->objectName().toInt(), kShareRule);
        f.within = edit->parentWidget();
        rows.push_back(f);
    }
    return rows;
}

void LinkShareEditSlider(CRangeNumber* edit, QSlider* slider, std::function<void()> changed) {
    edit->SetRule(kShareRule);
    edit->setProperty(kShareEditProperty, true);
    slider->setRange(0, 100);
    // The user's text comes before the edit corrects it: a number past 100 is
    // said once the edit shows 100 and the total follows.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& typed) {
        // textEdited comes from typing and not from setText, so numbers written by the slider or
        // by SetValue raise no message.
        if (kShareRule.Read(typed) > kShareRule.max) edit->setProperty(kTypedPastMaxProperty, true);
    });
    QObject::connect(edit, &QLineEdit::textChanged, slider, [edit, slider, changed] {
        {
            // Moving the slider would otherwise emit valueChanged, and the handler below would
            // write the number back over the text the user is still typing. The slider still
            // redraws while its signals are blocked.
            const QSignalBlocker quiet(slider);
            slider->setValue(static_cast<int>(edit->Value()));
        }
        if (changed) changed();
        if (edit->property(kTypedPastMaxProperty).toBool()) {
            // Cleared before the message is shown, so that a text change arriving while it is open
            // does not show it a second time.
            edit->setProperty(kTypedPastMaxProperty, false);
            ShowPlainMessageById(edit->window(), IDS_SHARE_AT_MOST_100);
        }
    });
    // Only a move of the slider writes the edit: its drawing never does.
    QObject::connect(slider, &QSlider::valueChanged, edit, [edit](int value) { edit->setText(QString::number(value)); });
}

// The callback must refresh the total box, since the result is judged by its text. The old total
// is kept for the message: with 80 in the box, a callback that brings it to 100 leads to a message
// naming 80.
void ScaleSharesBeforeSave(QLineEdit* total, const std::function<void()>& scale) {
    const QString before = total->text();
    if (before == QLatin1String("100")) return;
    scale();
    if (total->text() != QLatin1String("100")) return;  // nothing to scale (a total of 0)
    ShowPlainMessage(total->window(), plat::WFormat(LoadLangString(IDS_SHARES_SCALED_ON_SAVE).c_str(), before.toInt()));
}

int ShareRowCtrls::Value() const { return edit ? static_cast<int>(edit->Rule().Read(edit->text())) : 0; }

void ShareRowCtrls::SetValue(int percent) { edit->setText(QString::number(percent)); }

void ShareRowCtrls::ShowOn(bool on) {
    if (check) check->setChecked(on);
    edit->setEnabled(on);
    slider->setEnabled(on);
}

void ShareRowCtrls::SetVisible(bool visible) {
    for (QWidget* w : {static_cast<QWidget*>(check), static_cast<QWidget*>(edit), static_cast<QWidget*>(slider),
                       static_cast<QWidget*>(percent)})
        if (w) w->setVisible(visible);
}

ShareRowCtrls AddShareRow(CCtrlHost& host, QGridLayout* grid, int row, int checkId, int editId, int sliderId,
                          std::function<void()> changed, int percentId) {
    ShareRowCtrls r;
    if (checkId) {
        r.check = host.AddCtrl<QCheckBox>(checkId);
        r.check->setEnabled(false);  // shows the state another page switches
        grid->addWidget(r.check, row, 0);
    }
    r.edit = host.AddCtrl<CRangeNumber>(editId);
    r.edit->setMaximumWidth(r.edit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")));
    r.slider = host.AddCtrl<QSlider>(sliderId);
    r.slider->setOrientation(Qt::Horizontal);
    r.slider->setMinimumWidth(120);
    // Without an id the label is a plain child of the host, so several rows on one page need no
    // ids for it.
    auto* percent = percentId ? host.AddCtrl<QLabel>(percentId) : new QLabel(host.HostWidget());
    percent->setText(QStringLiteral("%"));
    r.percent = percent;
    grid->addWidget(r.edit, row, 1);
    grid->addWidget(percent, row, 2);
    grid->addWidget(r.slider, row, 3);
    LinkShareEditSlider(r.edit, r.slider, std::move(changed));
    return r;
}

CStorageShareDlg::CStorageShareDlg(Kind kind, QWidget* parent)
    : CBaseDlg(kind == Kind::Can ? IDD_STORAGE_USE_CAN : kind == Kind::Eth ? IDD_STORAGE_USE_ETH : IDD_STORAGE_USE_VIDEO,
               parent),
      m_kind(kind) {
    // A child window inside the owner's tab, not a window of its own.
    setWindowFlags(Qt::Widget);
}

void CStorageShareDlg::Create() { EnsureBuilt(); }

int CStorageShareDlg::EditId() const {
    switch (m_kind) {
    case Kind::Can: return IDC_SHARE_CAN_EDIT;
    case Kind::Eth: return IDC_SHARE_ETH_EDIT;
    default: return IDC_SHARE_VIDEO_EDIT;
    }
}

int CStorageShareDlg::SliderId() const {
    switch (m_kind) {
    case Kind::Can: return IDC_SHARE_CAN_SLIDER;
    case Kind::Eth: return IDC_SHARE_ETH_SLIDER;
    default: return IDC_SHARE_VIDEO_SLIDER;
    }
}

void CStorageShareDlg::BuildDialog() {
    auto* grid = new QGridLayout(this);
    const int checkId = m_kind == Kind::Can ? IDC_SHARE_CAN_CHECK
                        : m_kind == Kind::Eth ? IDC_SHARE_ETH_ENABLE
                                              : IDC_SHARE_VIDEO_ENABLE;
    m_row = AddShareRow(*this, grid, 0, checkId, EditId(), SliderId(), [this] { emit ShareChanged(); },
                        m_kind == Kind::Eth ? IDC_SHARE_ETH_PERCENT : IDC_SHARE_PERCENT);
    BindTemplateText(checkId);
    grid->setColumnStretch(3, 1);

    if (m_kind != Kind::Can) m_row.check->setEnabled(true);  // the Enable box is the user's, unlike the CAN on flag
    if (m_kind == Kind::Eth) {
        grid->addWidget(AddCtrl<QLabel>(IDC_SHARE_ETH_FORMAT_LABEL), 1, 0);
        auto* format = AddCtrl<QComboBox>(IDC_SHARE_ETH_FORMAT);
        AddNameItems(format, {"BLF", "PCAP"});
        format->setCurrentIndex(0);
        grid->addWidget(format, 1, 1, 1, 2);
        grid->addWidget(AddCtrl<QLabel>(IDC_SHARE_ETH_FILTER_LABEL), 2, 0);
        grid->addWidget(AddCtrl<CASCIIEdit>(IDC_SHARE_ETH_FILTER), 2, 1, 1, 3);
        EthFields().Prepare(*this);
        BindTemplateText(IDC_SHARE_ETH_FORMAT_LABEL);
    } else if (m_kind == Kind::Video) {
        grid->addWidget(AddCtrl<QLabel>(IDC_SHARE_VIDEO_SOURCE_LABEL), 1, 0);
        grid->addWidget(AddCtrl<QLineEdit>(IDC_SHARE_VIDEO_SOURCE), 1, 1, 1, 3);
        VideoFields().Prepare(*this);
        EnableVideoCtrls(false);
        // The total follows the box at once rather than at the next share change.
        connect(m_row.check, &QCheckBox::clicked, this, [this](bool on) {
            // clicked is not emitted by setChecked, so a state set through SetEnabledBox does not
            // come here; Push therefore calls EnableVideoCtrls itself.
            EnableVideoCtrls(on);
            emit ShareChanged();
        });
    }
    grid->setRowStretch(3, 1);
}

// A new text emits ShareChanged even when code sets it, so an owner that sets several shares has
// to ignore the signal until all are set.
void CStorageShareDlg::SetShare(int percent) {
    EnsureBuilt();
    m_row.SetValue(percent);
}

// With 30 in the edit and a CAN flag that is off, the result is 0 with onlyIfOn and 30 without it.
// The board asks without it, so the model keeps the number of a share that is off.
int CStorageShareDlg::GetShare(bool onlyIfOn) const {
    if (onlyIfOn && m_kind == Kind::Can && !m_on) return 0;
    if (onlyIfOn && m_kind == Kind::Video && !IsEnabledBox()) return 0;
    return m_row.Value();
}

void CStorageShareDlg::Refresh() {
    EnsureBuilt();
    if (m_kind == Kind::Can) {
        m_row.ShowOn(m_on);
    } else if (m_kind == Kind::Eth) {
        for (QWidget* w : findChildren<QWidget*>()) w->setEnabled(m_on);
        Ctrl<QCheckBox>(IDC_SHARE_ETH_ENABLE)->setChecked(m_on);
    }
}

void CStorageShareDlg::HideCheck() {
    EnsureBuilt();
    Ctrl<QWidget>(IDC_SHARE_CAN_CHECK)->hide();
}

bool CStorageShareDlg::IsEnabledBox() const {
    auto* box = Ctrl<QCheckBox>(m_kind == Kind::Eth ? IDC_SHARE_ETH_ENABLE : IDC_SHARE_VIDEO_ENABLE);
    return box && box->isChecked();
}

void CStorageShareDlg::SetEnabledBox(bool checked) {
    EnsureBuilt();
    Ctrl<QCheckBox>(m_kind == Kind::Eth ? IDC_SHARE_ETH_ENABLE : IDC_SHARE_VIDEO_ENABLE)->setChecked(checked);
}

// Does not build the dialog: BuildDialog calls it after adding the three controls, and Push after
// SetShare has built them. The Enable box is left out, so the user can still turn the share on
// again.
void CStorageShareDlg::EnableVideoCtrls(bool enable) {
    for (int id : {IDC_SHARE_VIDEO_EDIT, IDC_SHARE_VIDEO_SLIDER, IDC_SHARE_VIDEO_SOURCE}) Ctrl<QWidget>(id)->setEnabled(enable);
}

void CStorageShareDlg::SetFormat(const std::string& format) {
    EnsureBuilt();
    // A format the list does not offer is shown and kept as it stands.
    SelectNameOrKeep(Ctrl<QComboBox>(IDC_SHARE_ETH_FORMAT), format, fieldkit::TextReadingOf(*this));
}

std::string CStorageShareDlg::GetFormat() const { return ChosenName(Ctrl<QComboBox>(IDC_SHARE_ETH_FORMAT)); }

// Built once on the first call and shared by the dialogs; it is set up from ids and member
// pointers rather than widgets, so each dialog passes itself to Prepare.
const CFieldTable<CANFDVideoCfg>& CStorageShareDlg::VideoFields() {
    static const auto table = CFieldTable<CANFDVideoCfg>(VideoDesc(), VideoEntryPattern())
                                  .Text(IDC_SHARE_VIDEO_SOURCE, &CANFDVideoCfg::Src)
                                  .Label(IDC_SHARE_VIDEO_SOURCE_LABEL);
    return table;
}

const CFieldTable<CANFDEthStorageCfg>& CStorageShareDlg::EthFields() {
    static const auto table = CFieldTable<CANFDEthStorageCfg>(EthStorageDesc(), EthEntryPattern())
                                  .Text(IDC_SHARE_ETH_FILTER, &CANFDEthStorageCfg::Filter)
                                  .Label(IDC_SHARE_ETH_FILTER_LABEL);
    return table;
}

CTabHost* AddShareTabs(CCtrlHost& host, int id, QWidget* parent, int count, CStorageShareDlg::Kind kind,
                       const QString& prefix, std::function<void()> changed) {
    auto* tabs = host.AddCtrl<CTabHost>(id, parent);
    for (int i = 0; i < count; ++i) {
        CStorageShareDlg* dlg = nullptr;
        switch (kind) {
        case CStorageShareDlg::Kind::Can: dlg = new CDialogStorageUseCAN(tabs); break;
        case CStorageShareDlg::Kind::Eth: dlg = new CDialogStorageUseEth(tabs); break;
        case CStorageShareDlg::Kind::Video: dlg = new CDialogStorageUseVideo(tabs); break;
        }
        dlg->SetIndex(i);
        dlg->Create();
        // Connected after Create, so building a dialog does not call changed. With the host widget
        // as context, the connection ends when that widget is destroyed.
        QObject::connect(dlg, &CStorageShareDlg::ShareChanged, host.HostWidget(), changed);
        tabs->AddChild(dlg, [prefix](int index) { return prefix + QString::number(index); });
    }
    return tabs;
}

// Copies the widgets into the model; a share with no registered widget keeps its model value. It
// must not read during a Push: if shares of 60 and 60 were scaled to 50 and 50, writing the first
// edit fires the page's handler while the second still shows 60, and reading it would put 60 back
// into the model.
void CShareBoard::Pull() {
    if (m_pushing) return;
    for (const StorageShare& s : m_model.Shares()) {
        const Key key{s.kind, s.index};
        if (auto d = m_dialogs.find(key); d != m_dialogs.end()) {
            CStorageShareDlg* dlg = d->second;
            m_model.SetValue(s.kind, s.index, dlg->GetShare(false));
            // The CAN on state is not read back, because its box only displays the flag and the
            // model holds the state. The same goes for the rows below.
            if (dlg->ShareKind() != CStorageShareDlg::Kind::Can) m_model.SetOn(s.kind, s.index, dlg->IsEnabledBox());
        } else if (auto r = m_rows.find(key); r != m_rows.end()) {
            m_model.SetValue(s.kind, s.index, r->second.ctrls.Value());
        }
    }
}

// Writing the edits fires the change callbacks, so m_pushing stays true until the last widget is
// written. Callers renew their total after Push returns.
void CShareBoard::Push() {
    m_pushing = true;
    for (const StorageShare& s : m_model.Shares()) {
        const Key key{s.kind, s.index};
        if (auto d = m_dialogs.find(key); d != m_dialogs.end()) {
            CStorageShareDlg* dlg = d->second;
            dlg->SetShare(s.value);
            switch (dlg->ShareKind()) {
            case CStorageShareDlg::Kind::Can:
                dlg->SetOnFlag(s.on);
                dlg->Refresh();
                break;
            case CStorageShareDlg::Kind::Video:
                dlg->SetEnabledBox(s.on);
                dlg->EnableVideoCtrls(s.on);
                break;
            // The Ethernet box itself is the on state here. Refresh is not called, as it would
            // overwrite the box with m_on, which this board does not set for the kind.
            case CStorageShareDlg::Kind::Eth: dlg->SetEnabledBox(s.on); break;
            }
        } else if (auto r = m_rows.find(key); r != m_rows.end()) {
            r->second.ctrls.SetValue(s.value);
            if (r->second.showsOn) r->second.ctrls.ShowOn(s.on);
        }
    }
    m_pushing = false;
}

// Pull comes first, so that numbers typed since the last read are scaled and not overwritten by
// Push with older ones.
void CShareBoard::ScaleTo100() {
    Pull();
    m_model.ScaleTo100();
    Push();
}

void CShareBoard::ApplyDefaults() {
    Pull();
    m_model.ApplyDefaults();
    Push();
}

bool CShareBoard::OnSourceEvent(int kind, int index, bool on) {
    Pull();
    if (!m_model.OnSourceEvent(kind, index, on)) return false;
    Push();
    return true;
}

int CShareBoard::Total() {
    Pull();
    return m_model.Total();
}

/*
 * Builds and runs the controls that several channel pages share: the grid of one classic CAN
 * channel, the rate list that names the timing in force, the device name with its note, and a text
 * filter. The functions keep no state of their own; what must last between calls lies on a widget,
 * like the kept index of the rate list, or in the filter's connection. The record options go
 * through ReadClassicRecordRows and WriteClassicRecordRows, which turn flags into 0 or 1 in both
 * directions.
 */
#include "app/pages/channel/ChannelControls.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/IDeviceCfg.h"
#include "app/pages/logic/PageLogicUtil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>
#include <memory>

namespace {
// The ids 356 and 354 also stand in CanSettingsKB0Ids.h, so a renumbered string has to be changed
// in both places.
constexpr UINT kStrCalc = 356;
constexpr UINT kStrTerm = 354;
constexpr UINT kStrCustomRate = 688;
constexpr UINT kStrNameKept = 4892;
// Item data of the custom entry: no preset of a classic list has it.
constexpr uint kCustomRateEntry = 0xFFFFFFFFu;
// The list index shown while no custom timing runs, kept on the list itself.
constexpr char kKeptRate[] = "keptRate";
}  // namespace

// The extern declaration in the header gives this array external linkage; a const at namespace
// scope would otherwise be local to this file.
const wchar_t kDeviceNameChars[] =
    L" !\"$%&'()*+,-./0123456789:<>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[]^_`abcdefghijklmnopqrstuvwxyz{|}~";

QGridLayout* BuildClassicChannel(CCtrlHost& host, QWidget* parent, const ClassicChannelIds& ids, QLineEdit* value) {
    auto* grid = new QGridLayout(parent);
    grid->addWidget(host.AddCtrl<QCheckBox>(ids.enable, parent), 0, 0);
    // A label id of 0 leaves its cell empty, so the other controls keep their columns on pages
    // without labels.
    if (ids.rateLabel) grid->addWidget(host.AddCtrl<QLabel>(ids.rateLabel, parent), 0, 1);
    grid->addWidget(host.AddCtrl<QComboBox>(ids.rate, parent), 0, 2);
    grid->addWidget(host.AddCtrl<QCheckBox>(ids.custom, parent), 0, 3);
    grid->addWidget(value, 0, 4);
    grid->addWidget(host.AddCtrl<QPushButton>(ids.calc, parent), 0, 5);
    if (ids.modeLabel) grid->addWidget(host.AddCtrl<QLabel>(ids.modeLabel, parent), 1, 1);
    grid->addWidget(host.AddCtrl<QComboBox>(ids.mode, parent), 1, 2);
    // Spans columns 3 to 5, below the custom box, the value and the calculator; the empty column 6
    // takes the spare width.
    grid->addWidget(host.AddCtrl<QCheckBox>(ids.term, parent), 1, 3, 1, 3);
    grid->setColumnStretch(6, 1);
    return grid;
}

void BindClassicChannelTexts(CCtrlHost& host, const ClassicChannelIds& ids, UINT customText) {
    for (int label : {ids.rateLabel, ids.modeLabel})
        if (label) host.BindTemplateText(label);
    host.BindText(ids.custom, customText);
    host.BindText(ids.calc, kStrCalc);
    host.BindText(ids.term, kStrTerm);
}

// Example with ten presets and index 3 shown: a custom timing that equals none keeps 3 and adds
// the entry at index 10. When the timing ends, index 10 is recognised as the entry, so 3 stays
// kept and is shown again.
void ShowRateInForce(QComboBox* rate, bool custom, int presetIndex) {
    const int entry = rate->findData(kCustomRateEntry);
    // Must run before the removal: when the current item is taken out Qt selects another one,
    // which would then be kept as the preset.
    if (rate->currentIndex() >= 0 && rate->currentIndex() != entry) rate->setProperty(kKeptRate, rate->currentIndex());
    if (entry >= 0) rate->removeItem(entry);
    if (custom && presetIndex >= 0) rate->setProperty(kKeptRate, presetIndex);
    if (custom && presetIndex < 0) {
        rate->addItem(QString::fromStdWString(LoadLangString(kStrCustomRate)), kCustomRateEntry);
        rate->setCurrentIndex(rate->count() - 1);
        return;
    }
    // A list that has kept nothing yet shows its first preset, as an unset property converts to 0.
    rate->setCurrentIndex(rate->property(kKeptRate).toInt());
}

void BindCustomRateEntry(CCtrlHost& host, QComboBox* rate) {
    // The entry is looked up at each retext because ShowRateInForce removes and adds it; an index
    // stored here would go stale.
    host.BindRetext(rate, [rate] {
        if (const int entry = rate->findData(kCustomRateEntry); entry >= 0)
            rate->setItemText(entry, QString::fromStdWString(LoadLangString(kStrCustomRate)));
    });
}

ClassicGenCfg ReadClassicRecordRows(IDeviceCfg& cfg, int model) {
    ClassicGenCfg rows;
    rows.RcErr = cfg.GetRcErr() != 0 ? 1 : 0;
    rows.CanMer = cfg.GetCanMer() != 0 ? 1 : 0;
    rows.DevName = cfg.GetDevName();
    // An unknown model has no row, and the name then stays empty.
    if (const DeviceModelRow* row = ModelRowOf(model); rows.DevName.empty() && row)
        rows.DevName = LoadLangString(static_cast<UINT>(row->NameStringId));
    rows.RecCFname = cfg.GetRecCFname() != 0 ? 1 : 0;
    return rows;
}

// A name that ReadClassicRecordRows filled in from the model differs from the empty one still
// held, so saving stores it even if the user changed nothing.
void WriteClassicRecordRows(IDeviceCfg& cfg, const ClassicGenCfg& rows) {
    cfg.SetRcErr(rows.RcErr ? 1 : 0);
    cfg.SetCanMer(rows.CanMer ? 1 : 0);
    // A name the user left as the configuration holds it stays as it is, also
    // one the field could not take: cleaning it would change it unasked.
    cfg.SetDevName(rows.DevName == cfg.GetDevName() ? rows.DevName : CleanDeviceName(rows.DevName));
    cfg.SetRecCFname(rows.RecCFname ? 1 : 0);
}

void AddClassicRecordRows(CFieldTable<ClassicGenCfg>& table, const ClassicRecordIds& ids) {
    using R = ClassicGenCfg;
    table.Check(ids.rcErr, &R::RcErr)
        .Check(ids.merge, &R::CanMer)
        .Text(ids.name, &R::DevName, static_cast<int>(kMaxDeviceName)).Chars(kDeviceNameChars).Label(ids.nameLabel)
        .Check(ids.nameInFile, &R::RecCFname);
}

QLabel* AddKeptNameNote(CCtrlHost& host, int noteId, QLineEdit* name, QWidget* parent) {
    auto* note = host.AddCtrl<QLabel>(noteId, parent);
    note->setWordWrap(true);
    host.BindText(note, kStrNameKept);
    // The signal used below, textEdited, is not emitted by setText, so loading a name into the
    // edit cannot hide the note.
    note->hide();
    // What the user types replaces the kept name.
    QObject::connect(name, &QLineEdit::textEdited, note, [note] { note->hide(); });
    return note;
}

void ShowKeptNameNote(QLabel* note, const std::wstring& loaded) {
    note->setVisible(CleanDeviceName(loaded) != loaded);
}

void FilterEditText(QLineEdit* edit, std::function<std::wstring(const std::wstring&)> clean) {
    // The setText below emits textChanged again, and this flag stops the inner call. It sits
    // behind a pointer because the lambda cannot change its own copies.
    auto busy = std::make_shared<bool>(false);
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, busy, clean = std::move(clean)] {
        // A loaded text is shown as it stands: the field keeps what it cannot take (FieldTable.h).
        if (*busy || fieldkit::IsShowingLoadedText(edit)) return;
        const QString kept = QString::fromStdWString(clean(edit->text().toStdWString()));
        if (kept == edit->text()) return;
        *busy = true;
        // Read before setText, which moves the cursor to the end. A cursor at 5 in a text cleaned
        // to 3 characters ends up at 3.
        const int cursor = edit->cursorPosition();
        edit->setText(kept);
        edit->setCursorPosition(std::min(cursor, static_cast<int>(kept.size())));
        *busy = false;
    });
}

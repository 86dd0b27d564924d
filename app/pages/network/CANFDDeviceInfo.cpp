/*
 * Shows what the connected device says about itself and edits its name, its buzzer and how the VIN
 * is obtained. The settings travel between configuration and controls through three field tables,
 * with the VIN mode and the request targets copied by hand. The device facts take another path:
 * ReadDeviceInfo puts a question, and OnDeviceFacts later receives the answer and fills the
 * read-only boxes. m_factsOf names the device those boxes belong to, and m_silence holds why it
 * gave no answer. The two paths meet in the name box, which takes the model when it is empty.
 */
#include "app/pages/network/CANFDDeviceInfo.h"

#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/config/CANFDJson.h"
#include "app/config/IDeviceMgr.h"
#include "app/device/DeviceUtility.h"
#include "app/device/NetAddressHelpers.h"
#include "app/config/IDeviceCfg.h"
#include "app/kit/IpAddressEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
#include "app/pages/network/CANFDDeviceInfoIds.h"
#include "app/pages/network/DialogCANFDVinConfigItem.h"
#include "app/pages/network/HexText.h"
#include "app/pages/network/NetFormRows.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The read-only fields in the order of DeviceFacts, with their labels and label texts.
constexpr struct {
    int edit, label;
    UINT text;  // 0: the template's
} kFacts[] = {{IDC_DI_HW, IDC_DI_HW_LABEL, 945},         {IDC_DI_FW, IDC_DI_FW_LABEL, 947},
              {IDC_DI_SN, IDC_DI_SN_LABEL, 0},           {IDC_DI_MODEL, IDC_DI_MODEL_LABEL, 946},
              {IDC_DI_CLOUD_SN, IDC_DI_CLOUD_SN_LABEL, 951}, {IDC_DI_KERNEL, IDC_DI_KERNEL_LABEL, 948},
              {IDC_DI_UBOOT, IDC_DI_UBOOT_LABEL, 949},   {IDC_DI_FPGA, IDC_DI_FPGA_LABEL, 950},
              {IDC_DI_ROOTFS, IDC_DI_ROOTFS_LABEL, 952}};
// Positions 5 to 8 of DeviceFacts. The USB answer fills 0 to 4, and OnDeviceFacts marks the rest
// as not supported.
constexpr int kFirstLinuxFact = 5;  // kernel, boot loader, FPGA, root file system
// Texts of the rows' own controls (the page's, not the template's).
constexpr std::pair<int, UINT> kCANFDDeviceInfoTexts[] = {
    {IDC_DI_NAME_LABEL, 655}, {IDC_DI_BUZZER, 823}, {IDC_DI_VIN_LABEL, 1327}};

// TargetRow returns seven texts for these eight columns, so a column added or moved here needs the
// same change there.
constexpr ReportColumn kCANFDDeviceInfoColumns[] = {{516, 40},  {155, 40},  {1332, 50}, {156, 80},
                                     {1338, 60}, {1333, 80}, {1335, 80}, {1337, 100}};
// The position is the stored VIN mode: 0 fixed, 1 DoCAN, 2 DoIP. LoadConfig and SelectedMode both
// count on this order.
constexpr int kModeRadios[] = {IDC_DI_FIXED, IDC_DI_DOCAN, IDC_DI_DOIP};
constexpr int kListButtons[] = {IDC_LIST_ADD, IDC_LIST_DELETE, IDC_LIST_MODIFY,
                                IDC_LIST_UP,  IDC_LIST_DOWN,   IDC_LIST_CLEAR};
const QString kNameEdgeChars = QStringLiteral("\\/:*?\"<>|");
constexpr wchar_t kVinCharSet[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr NumberRule kDoipAddressRule{.min = 0, .max = 0xFFFFFFFF, .hex = true, .lowerCase = true};  // "%x"

QString Str(UINT id) { return QString::fromStdWString(LoadLangString(id)); }

// A device name: characters a file name cannot hold are trimmed from both ends, 31 at most.
QString DeviceNameRule(const QString& text) {
    // Moves two marks inwards, b at the first character kept and e just past the last. For *log/1?
    // they end at 1 and 6, which gives log/1: the slash inside stays. A text of such characters
    // alone becomes empty. The length is cut after trimming, so trimmed characters do not count
    // towards it.
    int b = 0, e = static_cast<int>(text.size());
    while (b < e && kNameEdgeChars.contains(text.at(b))) ++b;
    while (e > b && kNameEdgeChars.contains(text.at(e - 1))) --e;
    return text.mid(b, e - b).left(kDeviceNameMaxChars);
}

// A VIN: letters and digits only, 17 at most.
QString VinRule(const QString& text) {
    // The test for ASCII is needed because Qt also counts accented and other foreign letters as
    // letters. 1hg-cmé becomes 1hgcm; the case is left as typed.
    QString out;
    for (QChar c : text)
        if (c.unicode() < 128 && c.isLetterOrNumber()) out += c;
    return out.left(kVinChars);
}

QStringList TargetRow(const VinRequestTarget& t) {
    return {Str(t.Enable ? IDS_DI_YES : IDS_DI_NO), QStringLiteral("CAN%1").arg(t.Chn),
            t.FD ? QStringLiteral("CANFD") : QStringLiteral("CAN"), Str(t.Ext ? 450 : 449),
            HexText(t.PhyAddr, 8), HexText(t.RespAddr, 8), HexText(t.DID, 4)};
}

}  // namespace

const CFieldTable<CANFDDeviceCfg>& CCANFDDeviceInfo::InfoFields() {
    static const auto table = CFieldTable<CANFDDeviceCfg>(HeadDesc())
                                  .Text(IDC_DI_NAME, &CANFDDeviceCfg::DevName).Label(IDC_DI_NAME_LABEL);
    return table;
}

// A table of its own, although the buzzer sits in the same record as the name: the two are
// described by different objects, BuzzerDesc and HeadDesc.
const CFieldTable<CANFDDeviceCfg>& CCANFDDeviceInfo::BuzzerFields() {
    static const auto table = CFieldTable<CANFDDeviceCfg>(BuzzerDesc()).Check(IDC_DI_BUZZER, &CANFDDeviceCfg::Buzzer);
    return table;
}

const CFieldTable<CANFDUdsCfg>& CCANFDDeviceInfo::VinFields() {
    // The VIN mode radios stay by hand: a stored mode outside the three shows none and is kept.
    static const auto table =
        CFieldTable<CANFDUdsCfg>(UdsDesc())
            .Text(IDC_DI_VIN, &CANFDUdsCfg::VINCode).Chars(kVinCharSet).Label(IDC_DI_VIN_LABEL)
            .Ip(IDC_DI_DOIP_IP, &CANFDUdsCfg::Ip).Label(IDC_DI_DOIP_IP_LABEL)
            .Number(IDC_DI_DOIP_SOURCE, &CANFDUdsCfg::SourceAddr, kDoipAddressRule).Label(IDC_DI_DOIP_SOURCE_LABEL)
            .Number(IDC_DI_DOIP_TARGET, &CANFDUdsCfg::TargetAddr, kDoipAddressRule).Label(IDC_DI_DOIP_TARGET_LABEL);
    return table;
}

CCANFDDeviceInfo::CCANFDDeviceInfo(QWidget* parent)
    : CFormPage(IDD_CANFD_DEVICE_INFO_PAGE, IDD_CANFD_DEVICE_INFO_TEMPLATE, parent) {
    auto label = [this](int id, UINT text, QWidget* parent) { return AddRowLabel(*this, id, text, parent); };
    auto* layout = new QHBoxLayout(this);

    auto* info = AddCtrl<QGroupBox>(IDC_DI_INFO_GROUP);
    BindText(info, 431);
    auto* infoForm = new QFormLayout(info);
    auto* name = AddCtrl<CASCIIEdit>(IDC_DI_NAME, info);
    name->ExcludeIniChars();
    AttachTextRule(name, DeviceNameRule, TextRuleCaret::Keep);
    infoForm->addRow(AddCtrl<QLabel>(IDC_DI_NAME_LABEL, info), name);
    for (const auto& f : kFacts) {
        auto* edit = AddCtrl<QLineEdit>(f.edit, info);
        edit->setReadOnly(true);
        infoForm->addRow(label(f.label, f.text, info), edit);
    }
    auto* silence = AddCtrl<QLabel>(IDC_DI_NO_ANSWER, info);
    silence->setWordWrap(true);
    silence->setVisible(false);
    infoForm->addRow(silence);
    BindRetext(silence, [this] { ShowSilence(); });
    infoForm->addRow(AddCtrl<QCheckBox>(IDC_DI_BUZZER, info));
    layout->addWidget(info, 2, Qt::AlignTop);

    auto* vin = AddCtrl<QGroupBox>(IDC_DI_VIN_GROUP);
    BindText(vin, 1326);
    auto* vinLayout = new QVBoxLayout(vin);
    auto* vinForm = new QFormLayout;
    auto* vinEdit = AddCtrl<CCustomEdit>(IDC_DI_VIN, vin);
    AttachTextRule(vinEdit, VinRule, TextRuleCaret::Keep);
    vinForm->addRow(AddCtrl<QLabel>(IDC_DI_VIN_LABEL, vin), FieldWithTail(vinEdit, label(IDC_DI_VIN_HINT, 1328, vin)));
    auto* modes = new QHBoxLayout;
    for (auto [id, text] : {std::pair{IDC_DI_FIXED, 1330u}, std::pair{IDC_DI_DOCAN, 1331u}, std::pair{IDC_DI_DOIP, 0u}}) {
        auto* radio = AddCtrl<QRadioButton>(id, vin);
        radio->setAutoExclusive(false);  // a stored mode outside the three shows none of them
        if (text) BindText(radio, text);
        else BindTemplateText(id);
        modes->addWidget(radio);
        // With auto exclusion off, the handler has to clear the other radios itself. It also sets
        // the clicked one again, because a second click on a checked radio would otherwise leave
        // it unchecked. setChecked does not emit clicked, so the handler does not call itself.
        connect(radio, &QRadioButton::clicked, this, [this, id = id] {
            for (int other : kModeRadios) Ctrl<QRadioButton>(other)->setChecked(other == id);
            UpdateVinModeEnable(id != IDC_DI_FIXED);
        });
    }
    modes->addStretch(1);
    vinForm->addRow(label(IDC_DI_MODE_LABEL, 1329, vin), modes);
    vinLayout->addLayout(vinForm);

    auto* listRow = new QHBoxLayout;
    auto* list = AddCtrl<CReportList>(IDC_DI_TARGETS, vin);
    list->SetColumns(kCANFDDeviceInfoColumns);
    listRow->addWidget(list, 1);
    listRow->addLayout(AddListButtonColumn(*this, vin));
    vinLayout->addLayout(listRow, 1);

    auto* doip = new QFormLayout;
    doip->addRow(AddCtrl<QLabel>(IDC_DI_DOIP_IP_LABEL, vin), AddCtrl<CIpAddressEdit>(IDC_DI_DOIP_IP, vin));
    doip->addRow(AddCtrl<QLabel>(IDC_DI_DOIP_SOURCE_LABEL, vin), AddCtrl<CRangeNumber>(IDC_DI_DOIP_SOURCE, vin));
    doip->addRow(AddCtrl<QLabel>(IDC_DI_DOIP_TARGET_LABEL, vin), AddCtrl<CRangeNumber>(IDC_DI_DOIP_TARGET, vin));
    vinLayout->addLayout(doip);
    layout->addWidget(vin, 3);

    ListEditorOptions options;
    options.maxCount = kMaxVinTargets;
    options.firstNumber = 1;
    m_editor.Attach(*this, list, TargetRow, options);
    // A new target starts from default values, an existing one from its own. The item is written
    // only after OK; on cancel it stays as it was and false goes back to the editor.
    m_editor.SetItemDialog([this](VinRequestTarget& target, bool isNew) {
        CDialogCANFDVinConfigItem dlg(isNew ? VinRequestTarget{} : target, this);
        if (dlg.DoModal() != IDOK) return false;
        target = dlg.GetTarget();
        return true;
    });
    // The cells hold language strings too, such as yes and no, so the rows are built again along
    // with the column titles, and the selected row is passed on.
    BindRetext(list, [this, list] {
        list->RetextColumns();
        m_editor.Rebuild(list->SelectedRow());
    });
    m_editor.SetItems(&m_targets);

    InfoFields().Prepare(*this);
    BuzzerFields().Prepare(*this);
    VinFields().Prepare(*this);
    for (const auto& [id, text] : kCANFDDeviceInfoTexts) BindText(id, text);
}

CCANFDDeviceInfo::~CCANFDDeviceInfo() = default;

// The device type is reported on every load, since SaveConfig sends -1 and the configuration then
// enters the model's code, whatever the file held.
std::vector<std::string> CCANFDDeviceInfo::KeysChangedOnLoad() const {
    return {HeadDesc().KeyOf(&CANFDDeviceCfg::DevType)};
}

std::vector<FieldInfo> CCANFDDeviceInfo::BoundFields() const {
    std::vector<FieldInfo> rows = InfoFields().Rows();
    for (const FieldInfo& f : BuzzerFields().Fields()) rows.push_back(f);
    for (const FieldInfo& f : VinFields().Fields()) rows.push_back(f);
    return rows;
}

void CCANFDDeviceInfo::LoadConfig() {
    IDeviceCfg* cfg = CurCfg();
    CANFDDeviceCfg head;
    cfg->GetDevInfo(&head, &head.Buzzer);
    InfoFields().Load(*this, head);
    BuzzerFields().Load(*this, head);

    // Asked once the stored name is in its box, because OnDeviceFacts puts the model into a name
    // box it finds empty.
    ReadDeviceInfo();

    CANFDUdsCfg uds;
    cfg->GetUds(&uds);
    VinFields().Load(*this, uds);
    m_loadedMode = uds.Mode;
    // A stored 2 checks DoIP alone; a stored 7 checks none, and SelectedMode then returns
    // m_loadedMode until the user clicks a radio.
    for (int i = 0; i < 3; ++i) Ctrl<QRadioButton>(kModeRadios[i])->setChecked(uds.Mode == i);
    UpdateVinModeEnable(uds.Mode != 0);
    m_targets = uds.Targets;
    m_editor.SetItems(&m_targets);
}

void CCANFDDeviceInfo::SaveConfig() {
    IDeviceCfg* cfg = CurCfg();
    // A name the user emptied takes the model's; a file's empty one stays its own.
    auto* name = Ctrl<QLineEdit>(IDC_DI_NAME);
    // Has to come before InfoFields().Save, which reads the box. While no model is shown, the
    // copied text is empty too and the name is saved empty.
    if (fieldkit::EditedSinceLoad(name) && name->text().isEmpty()) name->setText(Ctrl<QLineEdit>(IDC_DI_MODEL)->text());
    CANFDDeviceCfg head;
    head.DevType = -1;  // the configuration takes the model's code
    InfoFields().Save(*this, head);
    BuzzerFields().Save(*this, head);
    cfg->SetDevInfo(&head, head.Buzzer);

    CANFDUdsCfg uds;
    VinFields().Save(*this, uds);
    uds.Mode = SelectedMode();
    uds.Targets = m_targets;
    cfg->SetUds(uds);
}

int CCANFDDeviceInfo::SelectedMode() const {
    for (int i = 0; i < 3; ++i)
        if (Ctrl<QRadioButton>(kModeRadios[i])->isChecked()) return i;
    return m_loadedMode;  // a mode this page does not know stays as stored
}

// The typed VIN and the target list exclude each other: one is enabled while the other is greyed
// out. LoadConfig passes true for a nonzero mode, so an unknown one also opens the list. The DoIP
// address fields are not switched here.
void CCANFDDeviceInfo::UpdateVinModeEnable(bool automatic) {
    for (int id : {IDC_DI_VIN_LABEL, IDC_DI_VIN_HINT, IDC_DI_VIN}) GetDlgItem(id)->setEnabled(!automatic);
    for (int id : kListButtons) GetDlgItem(id)->setEnabled(automatic);
    GetDlgItem(IDC_DI_TARGETS)->setEnabled(automatic);
}

void CCANFDDeviceInfo::ReadDeviceInfo() {
    // Each load asks the device that is current now: an answer still on its
    // way from a device asked before is not this one's and is not shown.
    m_read.Drop();
    // The hold goes along with the question, and the copy of its connection data goes to the
    // answer, where OnDeviceFacts compares it with m_factsOf.
    const HeldDevice held = GetDeviceMgr()->HoldCurrentDevice();
    const DevConnectInfo device = held->device;
    // On a reload for the same device the old facts stay visible while it is asked again. For
    // another device they are cleared, and m_answered with them, so that a later silence does not
    // claim earlier facts.
    if (!m_factsOf || !IsSameDevice(*m_factsOf, device)) {
        // Nothing shown of another device under this one's name.
        ShowDeviceFacts({});
        m_factsOf = device;
        m_answered = false;
        m_silence.reset();
        ShowSilence();
    }
    // The question captures nothing of the page and returns its findings in a DeviceReport; the
    // controls are touched in the second function, which gets the answer.
    m_read.Start(
        [](IDeviceMgr& devices) {
            DeviceReport report;
            DeviceFacts& facts = report.facts;
            // Recorded apart from answered, so that OnDeviceFacts can tell a silent device from no
            // device.
            report.present = devices.GetDeviceCount() > 0;
            // A CAN FD USB device answers this one.
            MiniDevInfo mini;
            if (devices.GetDevInfo(&mini)) {
                facts[0] = QString::fromStdWString(mini.HwVersion);
                facts[1] = QString::fromStdWString(mini.FwVersion);
                facts[2] = QString::fromStdWString(mini.SerialNo);
                facts[3] = QString::fromStdWString(mini.Text3);
                facts[4] = QString::fromStdWString(mini.Text4);
                report.usb = report.answered = true;
                return report;
            }
            // A network or cloud device this one; asked last, so that the reply read after tells of it.
            NetDevInfo net;
            if (!devices.GetNetDevInfo(&net)) return report;
            report.answered = true;
            // The numbers are positions in kFacts, from hardware version at 0 to root file system
            // at 8; a wrong one would show a value under another label.
            for (auto [i, text] : {std::pair{0, &net.HwVersion}, std::pair{1, &net.FwVersion},
                                   std::pair{2, &net.Device.SerialNo}, std::pair{3, &net.Model},
                                   std::pair{4, &net.CloudSN}, std::pair{5, &net.KernelVersion},
                                   std::pair{6, &net.BootVersion}, std::pair{7, &net.FpgaVersion},
                                   std::pair{8, &net.RootfsVersion}})
                facts[static_cast<size_t>(i)] = QString::fromStdWString(*text);
            return report;
        },
        [this, device](const DeviceAnswer<DeviceReport>& answer) { OnDeviceFacts(device, answer); },
        held);
}

void CCANFDDeviceInfo::OnDeviceFacts(const DevConnectInfo& device,
                                     const DeviceAnswer<DeviceReport>& answer) {
    // Drops an answer from a device other than the one whose facts the page now shows.
    if (!m_factsOf || !IsSameDevice(*m_factsOf, device)) return;
    const DeviceReport& report = answer.value;
    if (report.answered) {
        DeviceFacts facts = report.facts;
        if (report.usb)
            for (size_t i = kFirstLinuxFact; i < facts.size(); ++i) facts[i] = Str(IDS_DI_NOT_SUPPORTED);
        ShowDeviceFacts(facts);
        m_answered = true;
        m_silence.reset();
    } else if (report.present) {
        // The device did not answer: what it said before stays, said to be that.
        m_silence = Silence{answer.reply, answer.detail, m_answered};
    } else {
        // No device: nothing to show, nothing to say.
        ShowDeviceFacts({});
        m_answered = false;
        m_silence.reset();
    }
    ShowSilence();
    // Runs after the boxes are updated, so it sees the model just received. A silent device whose
    // earlier facts were kept can still supply it; an existing name is not replaced.
    auto* name = Ctrl<QLineEdit>(IDC_DI_NAME);
    const QString model = Ctrl<QLineEdit>(IDC_DI_MODEL)->text();
    if (name->text().isEmpty() && !model.isEmpty()) name->setText(model);
}

void CCANFDDeviceInfo::ShowSilence() {
    auto* label = Ctrl<QLabel>(IDC_DI_NO_ANSWER);
    // Both are dereferenced below, so either one missing ends in an empty, hidden label. The bound
    // retext also comes through here, at times when there is nothing to report.
    if (!m_silence || !m_factsOf) {
        label->clear();
        label->setVisible(false);
        return;
    }
    std::wstring text = LoadLangString(m_silence->keptEarlier ? IDS_DI_NO_ANSWER_KEPT : IDS_DI_NO_ANSWER);
    if (const std::wstring why = DeviceReplyText(m_silence->reply, *m_factsOf, m_silence->detail); !why.empty())
        text += L"\n" + why;
    label->setText(QString::fromStdWString(text));
    label->setVisible(true);
}

// An empty DeviceFacts clears the boxes. The loop runs over facts and indexes kFacts alongside, so
// kFacts needs a row for each fact.
void CCANFDDeviceInfo::ShowDeviceFacts(const DeviceFacts& facts) {
    for (size_t i = 0; i < facts.size(); ++i) Ctrl<QLineEdit>(kFacts[i].edit)->setText(facts[i]);
}

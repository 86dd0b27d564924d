/*
 * Builds the upload page and moves its values between the controls and three records, m_ftp, m_cfg
 * and m_obs. Static field tables pair control ids with record members; the server, account and
 * bucket tables exist once for each document family, and the current model picks which one
 * applies. LoadConfig settles what the model shows and offers before it fills the server fields,
 * since the combo boxes need their items first. SaveConfig writes back only the groups that the
 * model and the chosen protocol put in use, and leaves the other members of the records as loaded.
 */
#include "app/pages/network/FileTransferConfig.h"

#include "app/shell/settings/GenGlobal.h"
#include "app/config/CANFDJson.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniNetSections.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/TextFilterEdit.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/network/ClassicNetEdits.h"
#include "app/pages/network/FileTransferConfigIds.h"
#include "app/pages/network/NetFormRows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// ApplyProtocol enables this group exactly when it disables kServerCtrls, so an id must not stand
// in both. The path edit is in neither and stays as it is for every protocol.
constexpr int kBucketCtrls[] = {IDC_FT_AK,       IDC_FT_SK,       IDC_FT_ENDPOINT,       IDC_FT_BUCKET,
                                IDC_FT_AK_LABEL, IDC_FT_SK_LABEL, IDC_FT_ENDPOINT_LABEL, IDC_FT_BUCKET_LABEL};
constexpr int kServerCtrls[] = {IDC_FT_HOST,       IDC_FT_PORT,       IDC_FT_USER,      IDC_FT_PASSWORD,
                                IDC_FT_SHOW_PASSWORD, IDC_FT_HOST_LABEL, IDC_FT_PORT_LABEL, IDC_FT_USER_LABEL,
                                IDC_FT_PASSWORD_LABEL};
// Follows the tick of IDC_FT_ERR_DETECT, through EnableWith in OptionFields.
constexpr int kErrCtrls[] = {IDC_FT_SPEED_LABEL, IDC_FT_SPEED_UNIT, IDC_FT_ERR_TIMEOUT_LABEL, IDC_FT_ERR_TIMEOUT_UNIT,
                             IDC_FT_ERR_NOTE, IDC_FT_SPEED, IDC_FT_ERR_TIMEOUT};
constexpr wchar_t kUserChars[] = L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr NumberRule kFileTransferPortRule{.min = 1, .max = 65535};
// The record counts seconds, so the limit is 2147483647 / 60 rounded down: 35791394 * 60 =
// 2147483640 fits a signed 32-bit value, one minute more does not.
constexpr NumberRule kMinutesRule{.min = 0, .max = 35791394};  // minutes that still fit in seconds
constexpr NumberRule kSpeedRule{.min = 0, .max = 2147483647};
// FillLists indexes this with the protocol value itself, so the order must match kFtSftp, kFtObs
// and kFtFtp.
constexpr const char* kProtocolNames[] = {"SFTP", "OBS", "FTP"};  // by value
constexpr RadioItem kFtpModes[] = {{IDC_FT_ACTIVE, 0}, {IDC_FT_PASSIVE, 1}};

constexpr std::pair<int, UINT> kFileTransferTexts[] = {
    {IDC_FT_ENABLE, 771},     {IDC_FT_GROUP, 1026},     {IDC_FT_PROTOCOL_LABEL, 585}, {IDC_FT_NIC_LABEL, 1152},
    {IDC_FT_HOST_LABEL, 1314}, {IDC_FT_PORT_LABEL, 877}, {IDC_FT_PATH_LABEL, 1315},    {IDC_FT_USER_LABEL, 1055},
    {IDC_FT_PASSWORD_LABEL, 1056}, {IDC_FT_SHOW_PASSWORD, 1316},
};

// The classic network loggers with their own interface list ("自动" first).
bool ClassicLte(int type) { return GetModelTraits(type).ClassicFileUpload; }
bool IsUsbModel(int type) { return IsCanFdUsbModel(type); }
bool CanFdModel(int type) { return IsCanFdModel(type); }
bool HasBucketFields(int type) { return GetModelTraits(type).UploadBucketFields; }

// Wide enough for `chars` of the widest character the edit takes (printable
// ASCII) and of the bullets that hide them: a password of that length shows whole.
void FitPasswordEdit(QLineEdit* edit, int chars) {
    const QFontMetrics fm = edit->fontMetrics();
    QStyle* style = edit->style();
    // Starts from the bullet the style draws for hidden characters, as it may be wider than any
    // letter.
    int widest = fm.horizontalAdvance(QChar(style->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit)));
    // Runs from the space (0x20) to '~' (0x7E); 0x7F is a control character and has no width of
    // interest.
    for (char16_t c = u' '; c < 0x7F; ++c) widest = std::max(widest, fm.horizontalAdvance(QChar(c)));
    QStyleOptionFrame frame;
    frame.initFrom(edit);
    frame.lineWidth = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, edit);
    const QMargins margins = edit->textMargins();
    // The edit keeps two pixels a side around its text, and the caret takes one after it.
    const QSize text(widest * chars + 2 * 2 + 1 + margins.left() + margins.right(), fm.height());
    // The style adds its own frame and padding to the text size. With a widest character of 10
    // pixels, 32 characters and no margins, the text part is 10 * 32 + 4 + 1 = 325 pixels.
    edit->setMinimumWidth(style->sizeFromContents(QStyle::CT_LineEdit, &frame, text, edit).width());
}

}  // namespace

// The fields SaveConfig takes from the page whatever the protocol. Both combo boxes get empty item
// lists here because the offer depends on the model: FillLists puts the items in, and BoundFields
// reports them.
const CFieldTable<FileTransferCfg>& CFileTransferConfig::ServerFields(bool canFd) {
    using R = FileTransferCfg;
    // The two tables differ only in the record description passed in; control ids and members are
    // the same.
    auto table = [](const RecordDesc<R>& desc) {
        return CFieldTable<R>(desc)
            .Check(IDC_FT_ENABLE, &R::Enable)
            .Combo(IDC_FT_PROTOCOL, &R::Protocol, {}).PageItems().Label(IDC_FT_PROTOCOL_LABEL)
            .Combo(IDC_FT_NIC, &R::NicSel, {}).PageItems().Label(IDC_FT_NIC_LABEL)
            .Text(IDC_FT_PATH, &R::Path, kFtPathMaxChars).Label(IDC_FT_PATH_LABEL);
    };
    // The classic loggers' documents name the server fields their own way.
    static const auto fd = table(FileTransferDesc()), classic = table(FileTransferIniDesc());
    // The tables are function statics, built on the first call and alive until the program ends,
    // so callers may keep the reference.
    return canFd ? fd : classic;
}

// Kept apart from ServerFields so that SaveConfig can leave the account out when a bucket is
// chosen, and the loaded host, port, user and password survive.
const CFieldTable<FileTransferCfg>& CFileTransferConfig::AccountFields(bool canFd) {
    using R = FileTransferCfg;
    auto table = [](const RecordDesc<R>& desc) {
        return CFieldTable<R>(desc)
            .Text(IDC_FT_HOST, &R::Host, kFtHostMaxChars).Chars(kHostNameChars).Label(IDC_FT_HOST_LABEL)
            .Number(IDC_FT_PORT, &R::Port, kFileTransferPortRule).Label(IDC_FT_PORT_LABEL)
            .Text(IDC_FT_USER, &R::User, kFtUserMaxChars).Chars(kUserChars).Label(IDC_FT_USER_LABEL)
            .Password(IDC_FT_PASSWORD, &R::Pwd, IDC_FT_SHOW_PASSWORD, kFtPasswordMaxChars).Label(IDC_FT_PASSWORD_LABEL);
    };
    static const auto fd = table(FileTransferDesc()), classic = table(FileTransferIniDesc());
    return canFd ? fd : classic;
}

const CFieldTable<ObsStorageCfg>& CFileTransferConfig::BucketFields(bool canFd) {
    using R = ObsStorageCfg;
    // The secret key is a password too: hidden unless "显示密码" is ticked.
    auto table = [](const RecordDesc<R>& desc) {
        // The secret key names the same tick box as the server password in AccountFields, so one
        // box governs both edits.
        return CFieldTable<R>(desc)
            .Text(IDC_FT_AK, &R::AccessKey, kFtBucketMaxChars).Label(IDC_FT_AK_LABEL)
            .Password(IDC_FT_SK, &R::SecretKey, IDC_FT_SHOW_PASSWORD, kFtBucketMaxChars).Label(IDC_FT_SK_LABEL)
            .Text(IDC_FT_ENDPOINT, &R::EndPoint, kFtBucketMaxChars).Label(IDC_FT_ENDPOINT_LABEL)
            .Text(IDC_FT_BUCKET, &R::Bucket, kFtBucketMaxChars).Label(IDC_FT_BUCKET_LABEL);
    };
    static const auto fd = table(ObsDesc()), classic = table(ObsStorageIniDesc());
    return canFd ? fd : classic;
}

// Only the CAN FD documents keep these; the network loggers' configuration refuses the record.
const CFieldTable<CANFDFtpOptions>& CFileTransferConfig::OptionFields() {
    using R = CANFDFtpOptions;
    // The two times are shown in minutes and scaled by 60 for the record: 5 on the page is stored
    // as 300. Each EnableWith ties a group of controls to its tick box.
    static const auto table =
        CFieldTable<R>(FtpOptionsDesc())
            .Radio(kFtpModes, &R::FtpMode).Label(IDC_FT_FTP_MODE_LABEL)
            .Check(IDC_FT_LOG_PUT, &R::LogPutEnable)
            .Number(IDC_FT_LOG_PERIOD, &R::LogPutPeriod, kMinutesRule).Scale(60).Label(IDC_FT_LOG_PERIOD_LABEL)
            .Check(IDC_FT_ERR_DETECT, &R::ErrDetectEn)
            .Number(IDC_FT_SPEED, &R::ErrDetectSpeedMin, kSpeedRule).Label(IDC_FT_SPEED_LABEL)
            .Number(IDC_FT_ERR_TIMEOUT, &R::ErrDetectTimeout, kMinutesRule).Scale(60).Label(IDC_FT_ERR_TIMEOUT_LABEL)
            .EnableWith(IDC_FT_LOG_PUT, {IDC_FT_LOG_PERIOD_LABEL, IDC_FT_LOG_PERIOD, IDC_FT_LOG_PERIOD_UNIT})
            .EnableWith(IDC_FT_ERR_DETECT, {std::begin(kErrCtrls), std::end(kErrCtrls)});
    return table;
}

// Creates all controls first and prepares the tables afterwards, because the tables look their
// controls up by id. No configuration is read here; that waits for LoadConfig.
CFileTransferConfig::CFileTransferConfig(QWidget* parent)
    : CFormPage(IDD_FILE_TRANSFER_PAGE, IDD_FILE_TRANSFER_TEMPLATE, parent) {
    // Gives m_cfg usable values for the time before the first load.
    SetFileTransferDefaults(m_cfg);
    auto label = [this](int id, QWidget* parent) { return AddCtrl<QLabel>(id, parent); };

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(AddCtrl<QCheckBox>(IDC_FT_ENABLE));
    auto* columns = new QHBoxLayout;
    QWidget* group = AddCtrl<QGroupBox>(IDC_FT_GROUP);
    QFormLayout* form = new QFormLayout(group);
    form->addRow(label(IDC_FT_PROTOCOL_LABEL, group), AddCtrl<QComboBox>(IDC_FT_PROTOCOL, group));
    form->addRow(label(IDC_FT_NIC_LABEL, group), AddCtrl<QComboBox>(IDC_FT_NIC, group));
    form->addRow(label(IDC_FT_HOST_LABEL, group), AddCtrl<CCustomEdit>(IDC_FT_HOST, group));
    form->addRow(label(IDC_FT_PORT_LABEL, group), AddCtrl<CRangeNumber>(IDC_FT_PORT, group));
    form->addRow(label(IDC_FT_PATH_LABEL, group), AddCtrl<QLineEdit>(IDC_FT_PATH, group));
    form->addRow(label(IDC_FT_USER_LABEL, group), AddCtrl<CCustomEdit>(IDC_FT_USER, group));
    auto* password = AddCtrl<CASCIIEdit>(IDC_FT_PASSWORD, group);
    FitPasswordEdit(password, kFtPasswordMaxChars);
    form->addRow(label(IDC_FT_PASSWORD_LABEL, group), FieldWithTail(password, AddCtrl<QCheckBox>(IDC_FT_SHOW_PASSWORD, group)));
    for (auto [edit, lab] : {std::pair{IDC_FT_AK, IDC_FT_AK_LABEL}, std::pair{IDC_FT_SK, IDC_FT_SK_LABEL},
                             std::pair{IDC_FT_ENDPOINT, IDC_FT_ENDPOINT_LABEL},
                             std::pair{IDC_FT_BUCKET, IDC_FT_BUCKET_LABEL}})
        form->addRow(label(lab, group), AddCtrl<CASCIIEdit>(edit, group));

    // The upload options beside the server: the page stays low enough for small screens.
    layout->addLayout(columns);
    columns->addWidget(group, 1);
    auto* options = new QWidget(this);
    auto* optionsForm = new QFormLayout(options);
    optionsForm->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(options, 1, Qt::AlignTop);
    // From here on group and form mean the right-hand column, so the controls below get that
    // widget as their parent.
    group = options;
    form = optionsForm;
    form->addRow(label(IDC_FT_FTP_MODE_LABEL, group), AddRadioRow(*this, this, {IDC_FT_ACTIVE, IDC_FT_PASSIVE}, group));
    form->addRow(AddCtrl<QCheckBox>(IDC_FT_LOG_PUT, group));
    form->addRow(label(IDC_FT_LOG_PERIOD_LABEL, group),
                 FieldWithTail(AddCtrl<CRangeNumber>(IDC_FT_LOG_PERIOD, group), label(IDC_FT_LOG_PERIOD_UNIT, group)));
    form->addRow(AddCtrl<QCheckBox>(IDC_FT_ERR_DETECT, group));
    form->addRow(label(IDC_FT_SPEED_LABEL, group),
                 FieldWithTail(AddCtrl<CRangeNumber>(IDC_FT_SPEED, group), label(IDC_FT_SPEED_UNIT, group)));
    form->addRow(label(IDC_FT_ERR_TIMEOUT_LABEL, group),
                 FieldWithTail(AddCtrl<CRangeNumber>(IDC_FT_ERR_TIMEOUT, group), label(IDC_FT_ERR_TIMEOUT_UNIT, group)));
    auto* note = label(IDC_FT_ERR_NOTE, group);
    note->setWordWrap(true);
    form->addRow(note);
    layout->addStretch(1);
    setMaximumWidth(fontMetrics().averageCharWidth() * 160);

    // The controls are the same for both families: either table prepares them.
    ServerFields(true).Prepare(*this);
    AccountFields(true).Prepare(*this);
    BucketFields(true).Prepare(*this);
    OptionFields().Prepare(*this);
    for (int id : {IDC_FT_LOG_PERIOD_UNIT, IDC_FT_SPEED_UNIT, IDC_FT_ERR_TIMEOUT_UNIT, IDC_FT_ERR_NOTE})
        BindTemplateText(id);
    for (const auto& [id, text] : kFileTransferTexts) BindText(id, text);

    // Qt emits activated only for a choice made by the user. Refilling or selecting by code does
    // not come here, which is why LoadConfig calls ApplyProtocol itself.
    connect(Ctrl<QComboBox>(IDC_FT_PROTOCOL), qOverload<int>(&QComboBox::activated), this,
            [this] { ApplyProtocol(GetComboSelData(Ctrl<QComboBox>(IDC_FT_PROTOCOL)) == kFtObs); });
    // One of the two modes is chosen even before a configuration is loaded.
    Ctrl<QRadioButton>(IDC_FT_PASSIVE)->setChecked(true);
}

// Asked anew at each use instead of being stored, so the page follows a change of the current
// model.
int CFileTransferConfig::Type() const { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

// Names the document keys whose values ApplyModelState may override right after they were loaded,
// so a save can differ from the file without any user edit. Both ids must stay in OptionFields,
// since the result of Find is used directly.
std::vector<std::string> CFileTransferConfig::KeysChangedOnLoad() const {
    return {OptionFields().Find(IDC_FT_ACTIVE)->key, OptionFields().Find(IDC_FT_ERR_DETECT)->key};
}

// Copies the rows of the four tables, since the tables are shared and constant while the two item
// lists belong to this page. The lists are those of the last FillLists call.
std::vector<FieldInfo> CFileTransferConfig::BoundFields() const {
    std::vector<FieldInfo> rows;
    const bool canFd = CanFdModel(Type());
    for (std::span<const FieldInfo> table : {ServerFields(canFd).Fields(), AccountFields(canFd).Fields(),
                                             BucketFields(canFd).Fields(), OptionFields().Fields()})
        rows.insert(rows.end(), table.begin(), table.end());
    for (FieldInfo& f : rows) {
        // The lists offered now.
        if (f.ctrlId == IDC_FT_PROTOCOL) f.options = fieldkit::LastingItems(m_protocols);
        if (f.ctrlId == IDC_FT_NIC) f.options = fieldkit::LastingItems(m_nics);
    }
    return rows;
}

// Switches the page between bucket and server entry. It only enables and disables; which controls
// are visible is decided in ApplyModelState.
void CFileTransferConfig::ApplyProtocol(bool bucket) {
    for (int id : kBucketCtrls) GetDlgItem(id)->setEnabled(bucket);
    for (int id : kServerCtrls) GetDlgItem(id)->setEnabled(!bucket);
    const bool classic = ClassicLte(Type());
    // The classic models never let the user change the interface, whatever the protocol.
    for (int id : {IDC_FT_NIC, IDC_FT_NIC_LABEL}) GetDlgItem(id)->setEnabled(!classic);
    // The label turns grey in one case only, a classic model with the bucket chosen; the path edit
    // itself is not touched.
    GetDlgItem(IDC_FT_PATH_LABEL)->setEnabled(!classic || !bucket);
}

// Rebuilds both lists from the model and from m_mobile and m_wifi, so ApplyModelState has to run
// first when the model may have changed. A model that is neither USB nor classic gets SFTP, OBS
// and FTP; a USB model loses OBS and a classic one loses FTP. With keepProtocol false the protocol
// goes back to value 0, SFTP.
void CFileTransferConfig::FillLists(bool keepProtocol) {
    const int type = Type();
    m_protocols = {{kFtSftp, 0}};
    if (!IsUsbModel(type)) m_protocols.push_back({kFtObs, 0});
    if (!ClassicLte(type)) m_protocols.push_back({kFtFtp, 0});
    m_nics.clear();
    // Value 0 is offered to the classic models alone; for the others the list begins with value 1.
    if (ClassicLte(type)) m_nics.push_back({0, 32834});
    m_nics.push_back({1, 1077});
    if (m_mobile) m_nics.push_back({2, 1073});
    if (m_wifi && !ClassicLte(type)) m_nics.push_back({3, 1293});

    auto refill = [](QComboBox* combo, const std::vector<ComboItem>& items, bool keep) {
        // Must be read before clear(), which drops the selection. A combo box with nothing
        // selected counts as 0.
        const DWORD selected = combo->currentIndex() >= 0 ? GetComboSelData(combo) : 0;
        combo->clear();
        for (const ComboItem& item : items) {
            // The protocols are named alike in every language.
            const QString text = item.stringId ? QString::fromStdWString(LoadLangString(item.stringId))
                                               : QString::fromLatin1(kProtocolNames[item.value]);
            AddComboItem(combo, item.value, text);
        }
        SelectComboByData(combo, keep ? selected : 0);
    };
    refill(Ctrl<QComboBox>(IDC_FT_PROTOCOL), m_protocols, keepProtocol);
    // The interface choice is kept in either case; during a load the stored value is put over it
    // afterwards.
    refill(Ctrl<QComboBox>(IDC_FT_NIC), m_nics, true);
}

// Fits the controls to the current model. LoadConfig calls it after the options are loaded,
// because the values forced here for USB models have to win over the stored ones.
void CFileTransferConfig::ApplyModelState() {
    const int type = Type();
    // If the model has no row, both flags keep their previous values.
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        m_mobile = row->HasMobile;
        m_wifi = row->HasWifi;
    }
    for (int id : kBucketCtrls) GetDlgItem(id)->setVisible(HasBucketFields(type));
    m_usbModel = IsUsbModel(type);
    auto* err = Ctrl<QCheckBox>(IDC_FT_ERR_DETECT);
    auto* active = Ctrl<QRadioButton>(IDC_FT_ACTIVE);
    // The USB models upload by passive FTP only, without anomaly detection.
    if (m_usbModel) {
        err->setChecked(false);
        Ctrl<QRadioButton>(IDC_FT_PASSIVE)->setChecked(true);
    }
    // Set in both directions, so the controls come back when the current model changes from a USB
    // model to another.
    err->setEnabled(!m_usbModel);
    active->setEnabled(!m_usbModel);
}

// The order matters: options, then model state, then lists, then the server fields and their
// enabling. Selecting a stored protocol or interface needs the items that FillLists has just put
// in.
void CFileTransferConfig::LoadConfig() {
    const int type = Type();
    if (GetModelTraits(type).NoRecordingSetup) return;  // no upload server on this model
    IDeviceCfg* cfg = CurCfg();
    cfg->GetParam(IDeviceCfg::ParamFtpMode, &m_ftp, static_cast<int>(sizeof m_ftp));
    // Comes before ApplyModelState, which would otherwise have its forced USB values overwritten
    // by the stored ones.
    OptionFields().Load(*this, m_ftp);

    ApplyModelState();
    // Models 8 and 12 keep their protocol choice across loads; the others start from SFTP.
    FillLists(ClassicLte(type));

    cfg->GetParam(IDeviceCfg::ParamFileTransfer, &m_cfg, static_cast<int>(sizeof m_cfg));
    ServerFields(CanFdModel(type)).Load(*this, m_cfg);
    AccountFields(CanFdModel(type)).Load(*this, m_cfg);
    // The fields follow the stored protocol, also one the list does not offer.
    ApplyProtocol(m_cfg.Protocol == kFtObs);

    // Read for every model that gets this far, even where the bucket fields are hidden, because
    // SaveConfig can write m_obs for such a model too.
    cfg->GetParam(IDeviceCfg::ParamObs, &m_obs, static_cast<int>(sizeof m_obs));
    BucketFields(CanFdModel(type)).Load(*this, m_obs);
}

// Stores the options, then the fields every model saves, then either the account or the bucket.
// The members of m_cfg that no table saves in this call go back as loaded: a host edited just
// before the user switches to OBS is not stored.
void CFileTransferConfig::SaveConfig() {
    const int type = Type();
    if (GetModelTraits(type).NoRecordingSetup) return;
    IDeviceCfg* cfg = CurCfg();
    OptionFields().Save(*this, m_ftp);
    cfg->SetParam(IDeviceCfg::ParamFtpMode, &m_ftp, static_cast<int>(sizeof m_ftp));

    // Writes the bucket record; it is called only in the branches where OBS is chosen.
    auto bucket = [this, cfg, type] {
        BucketFields(CanFdModel(type)).Save(*this, m_obs);
        cfg->SetParam(IDeviceCfg::ParamObs, &m_obs, static_cast<int>(sizeof m_obs));
    };
    // Saving ServerFields overwrites NicSel before the branch that needs the loaded value is
    // known, so it is set aside here.
    const std::int32_t loadedNic = m_cfg.NicSel;
    ServerFields(CanFdModel(type)).Save(*this, m_cfg);
    // This is the protocol just taken from the page, not the one that was loaded.
    const bool obs = m_cfg.Protocol == kFtObs;
    if (HasBucketFields(type)) {
        // The bucket keeps the server fields as they were loaded.
        if (obs) bucket();
        else AccountFields(CanFdModel(type)).Save(*this, m_cfg);
    } else if (IsUsbModel(type)) {
        // FillLists offers no OBS to these models, so the account is saved without looking at the
        // protocol.
        AccountFields(CanFdModel(type)).Save(*this, m_cfg);
    } else if (obs) {
        // Model 10 offers the bucket but not its fields: they are written as they stand,
        // and the interface stays as loaded.
        m_cfg.NicSel = loadedNic;
        bucket();
    } else {
        AccountFields(CanFdModel(type)).Save(*this, m_cfg);
    }
    // Comes after the branches because they still change m_cfg: the account fields or the restored
    // interface.
    cfg->SetParam(IDeviceCfg::ParamFileTransfer, &m_cfg, static_cast<int>(sizeof m_cfg));
}

// The interface names are loaded strings and must be filled in again after a language change. Both
// selections are kept, and the model flags are those of the last load.
void CFileTransferConfig::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    FillLists(true);
}

#include "app/pages/network/FileTransferConfig.h"

#include "app/GenGlobal.h"
#include "app/Utility.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/RangeNumber.h"
#include "app/kit/ShowPasswordToggle.h"
#include "app/kit/TextFilterEdit.h"
#include "app/kit/TextRule.h"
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
#include <QVBoxLayout>

namespace {

constexpr int kBucketCtrls[] = {IDC_FT_AK,       IDC_FT_SK,       IDC_FT_ENDPOINT,       IDC_FT_BUCKET,
                                IDC_FT_AK_LABEL, IDC_FT_SK_LABEL, IDC_FT_ENDPOINT_LABEL, IDC_FT_BUCKET_LABEL};
constexpr int kServerCtrls[] = {IDC_FT_HOST,       IDC_FT_PORT,       IDC_FT_USER,      IDC_FT_PASSWORD,
                                IDC_FT_SHOW_PASSWORD, IDC_FT_HOST_LABEL, IDC_FT_PORT_LABEL, IDC_FT_USER_LABEL,
                                IDC_FT_PASSWORD_LABEL};
constexpr int kLogCtrls[] = {IDC_FT_LOG_PERIOD_LABEL, IDC_FT_LOG_PERIOD, IDC_FT_LOG_PERIOD_UNIT};
constexpr int kErrCtrls[] = {IDC_FT_SPEED_LABEL, IDC_FT_SPEED_UNIT, IDC_FT_ERR_TIMEOUT_LABEL, IDC_FT_ERR_TIMEOUT_UNIT,
                             IDC_FT_ERR_NOTE, IDC_FT_SPEED, IDC_FT_ERR_TIMEOUT};

// The classic network loggers with their own interface list ("自动" first).
bool ClassicLte(int type) { return type == 8 || type == 12; }
bool UsbModel(int type) { return type >= 22 && type <= 24; }
bool HasBucketFields(int type) { return ClassicLte(type) || (type >= 15 && type <= 21); }

std::string ToRecord(const QLineEdit* edit) { return WideToAnsi(edit->text().toStdWString()); }
QString FromRecord(const std::string& text) { return QString::fromStdWString(AnsiToWide(text)); }

}  // namespace

CFileTransferConfig::CFileTransferConfig(QWidget* parent)
    : CFormPage(IDD_FILE_TRANSFER_PAGE, IDD_FILE_TRANSFER_TEMPLATE, parent) {
    SetFileTransferDefaults(m_cfg);
    auto label = [this](int id, UINT text, QWidget* parent) { return AddRowLabel(*this, id, text, parent); };
    auto limited = [](QLineEdit* edit, int maxChars) {
        AttachTextRule(edit, [maxChars](const QString& t) { return t.left(maxChars); });
        return edit;
    };

    auto* layout = new QVBoxLayout(this);
    auto* enable = AddCtrl<QCheckBox>(IDC_FT_ENABLE);
    BindText(enable, 771);
    layout->addWidget(enable);
    auto* columns = new QHBoxLayout;
    QWidget* group = AddCtrl<QGroupBox>(IDC_FT_GROUP);
    BindText(group, 1026);
    QFormLayout* form = new QFormLayout(group);
    form->addRow(label(IDC_FT_PROTOCOL_LABEL, 585, group), AddCtrl<QComboBox>(IDC_FT_PROTOCOL, group));
    form->addRow(label(IDC_FT_NIC_LABEL, 1152, group), AddCtrl<QComboBox>(IDC_FT_NIC, group));
    auto* host = AddCtrl<CCustomEdit>(IDC_FT_HOST, group);
    AllowHostNameChars(host);
    form->addRow(label(IDC_FT_HOST_LABEL, 1314, group), limited(host, kFtHostMaxChars));
    auto* port = AddCtrl<CRangeNumber>(IDC_FT_PORT, group);
    port->SetRule({.min = 1, .max = 65535});
    form->addRow(label(IDC_FT_PORT_LABEL, 877, group), port);
    form->addRow(label(IDC_FT_PATH_LABEL, 1315, group), limited(AddCtrl<QLineEdit>(IDC_FT_PATH, group), kFtPathMaxChars));
    auto* user = AddCtrl<CCustomEdit>(IDC_FT_USER, group);
    user->AddAllowedChars(L"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    form->addRow(label(IDC_FT_USER_LABEL, 1055, group), limited(user, kFtUserMaxChars));
    auto* password = AddCtrl<CASCIIEdit>(IDC_FT_PASSWORD, group);
    password->setEchoMode(QLineEdit::Password);
    auto* show = AddCtrl<QCheckBox>(IDC_FT_SHOW_PASSWORD, group);
    BindText(show, 1316);
    form->addRow(label(IDC_FT_PASSWORD_LABEL, 1056, group), FieldWithTail(limited(password, kFtPasswordMaxChars), show));
    QLineEdit* secret = nullptr;
    for (auto [edit, lab] : {std::pair{IDC_FT_AK, IDC_FT_AK_LABEL}, std::pair{IDC_FT_SK, IDC_FT_SK_LABEL},
                             std::pair{IDC_FT_ENDPOINT, IDC_FT_ENDPOINT_LABEL},
                             std::pair{IDC_FT_BUCKET, IDC_FT_BUCKET_LABEL}}) {
        auto* e = AddCtrl<CASCIIEdit>(edit, group);
        form->addRow(label(lab, 0, group), limited(e, kFtBucketMaxChars));
        if (edit == IDC_FT_SK) secret = e;
    }
    // The secret key is a password too: hidden unless "显示密码" is ticked.
    secret->setEchoMode(QLineEdit::Password);
    new CShowPasswordToggle(show, {password, secret});

    // The upload options beside the server: the page stays low enough for small screens.
    layout->addLayout(columns);
    columns->addWidget(group, 1);
    auto* options = new QWidget(this);
    auto* optionsForm = new QFormLayout(options);
    optionsForm->setContentsMargins(0, 0, 0, 0);
    columns->addWidget(options, 1, Qt::AlignTop);
    group = options;
    form = optionsForm;
    auto* modes = AddRadioRow(*this, this, {IDC_FT_ACTIVE, IDC_FT_PASSIVE}, group);
    for (int id : {IDC_FT_ACTIVE, IDC_FT_PASSIVE}) BindTemplateText(id);
    form->addRow(label(IDC_FT_FTP_MODE_LABEL, 0, group), modes);
    auto* logPut = AddCtrl<QCheckBox>(IDC_FT_LOG_PUT, group);
    BindTemplateText(IDC_FT_LOG_PUT);
    form->addRow(logPut);
    auto number = [&](int id) {
        auto* e = AddCtrl<CRangeNumber>(id, group);
        e->SetRule({.min = 0, .max = 35791394});  // minutes that still fit in seconds
        return e;
    };
    form->addRow(label(IDC_FT_LOG_PERIOD_LABEL, 0, group),
                 FieldWithTail(number(IDC_FT_LOG_PERIOD), label(IDC_FT_LOG_PERIOD_UNIT, 0, group)));
    auto* errDetect = AddCtrl<QCheckBox>(IDC_FT_ERR_DETECT, group);
    BindTemplateText(IDC_FT_ERR_DETECT);
    form->addRow(errDetect);
    auto* speed = AddCtrl<CRangeNumber>(IDC_FT_SPEED, group);
    speed->SetRule({.min = 0, .max = 2147483647});
    form->addRow(label(IDC_FT_SPEED_LABEL, 0, group), FieldWithTail(speed, label(IDC_FT_SPEED_UNIT, 0, group)));
    form->addRow(label(IDC_FT_ERR_TIMEOUT_LABEL, 0, group),
                 FieldWithTail(number(IDC_FT_ERR_TIMEOUT), label(IDC_FT_ERR_TIMEOUT_UNIT, 0, group)));
    auto* note = label(IDC_FT_ERR_NOTE, 0, group);
    note->setWordWrap(true);
    form->addRow(note);
    layout->addStretch(1);
    setMaximumWidth(fontMetrics().averageCharWidth() * 160);

    connect(Ctrl<QComboBox>(IDC_FT_PROTOCOL), qOverload<int>(&QComboBox::activated), this,
            [this] { ApplyProtocol(GetComboSelData(Ctrl<QComboBox>(IDC_FT_PROTOCOL)) == kFtObs); });
    connect(logPut, &QCheckBox::clicked, this, [this] { UpdateLogEnable(); });
    connect(errDetect, &QCheckBox::clicked, this, [this] { UpdateErrEnable(); });
    Ctrl<QRadioButton>(IDC_FT_PASSIVE)->setChecked(true);
}

int CFileTransferConfig::Type() const { return CDeviceCfgMgr::GetInstance()->GetCurrent(); }

std::vector<std::string> CFileTransferConfig::KeysChangedOnLoad() const {
    return {"FileTransfer/FtpMode", "FileTransfer/ErrDetectEn"};
}

void CFileTransferConfig::ApplyProtocol(bool bucket) {
    for (int id : kBucketCtrls) GetDlgItem(id)->setEnabled(bucket);
    for (int id : kServerCtrls) GetDlgItem(id)->setEnabled(!bucket);
    const bool classic = ClassicLte(Type());
    for (int id : {IDC_FT_NIC, IDC_FT_NIC_LABEL}) GetDlgItem(id)->setEnabled(!classic);
    GetDlgItem(IDC_FT_PATH_LABEL)->setEnabled(!classic || !bucket);
}

void CFileTransferConfig::FillLists(bool keepProtocol) {
    const int type = Type();
    auto refill = [](QComboBox* combo, const std::vector<std::pair<DWORD, QString>>& items, bool keep) {
        const DWORD selected = combo->currentIndex() >= 0 ? GetComboSelData(combo) : 0;
        combo->clear();
        for (const auto& [value, text] : items) AddComboItem(combo, value, text);
        SelectComboByData(combo, keep ? selected : 0);
    };
    auto text = [](UINT id) { return QString::fromStdWString(LoadLangString(id)); };
    std::vector<std::pair<DWORD, QString>> protocols{{kFtSftp, "SFTP"}};
    if (!UsbModel(type)) protocols.emplace_back(kFtObs, "OBS");
    if (!ClassicLte(type)) protocols.emplace_back(kFtFtp, "FTP");
    refill(Ctrl<QComboBox>(IDC_FT_PROTOCOL), protocols, keepProtocol);

    std::vector<std::pair<DWORD, QString>> nics;
    if (ClassicLte(type)) nics.emplace_back(0, text(32834));
    nics.emplace_back(1, text(1077));
    if (m_mobile) nics.emplace_back(2, text(1073));
    if (m_wifi && !ClassicLte(type)) nics.emplace_back(3, text(1293));
    refill(Ctrl<QComboBox>(IDC_FT_NIC), nics, true);
}

void CFileTransferConfig::ApplyModelState() {
    const int type = Type();
    if (const DeviceModelRow* row = ModelRowOf(type)) {
        m_mobile = row->HasMobile;
        m_wifi = row->HasWifi;
    }
    for (int id : kBucketCtrls) GetDlgItem(id)->setVisible(HasBucketFields(type));
    m_usbModel = UsbModel(type);
    auto* err = Ctrl<QCheckBox>(IDC_FT_ERR_DETECT);
    auto* active = Ctrl<QRadioButton>(IDC_FT_ACTIVE);
    if (m_usbModel) {
        err->setChecked(false);
        Ctrl<QRadioButton>(IDC_FT_PASSIVE)->setChecked(true);
        UpdateErrEnable();
    }
    err->setEnabled(!m_usbModel);
    active->setEnabled(!m_usbModel);
}

void CFileTransferConfig::UpdateLogEnable() {
    const bool on = Ctrl<QCheckBox>(IDC_FT_LOG_PUT)->isChecked();
    for (int id : kLogCtrls) GetDlgItem(id)->setEnabled(on);
}

void CFileTransferConfig::UpdateErrEnable() {
    const bool on = Ctrl<QCheckBox>(IDC_FT_ERR_DETECT)->isChecked();
    for (int id : kErrCtrls) GetDlgItem(id)->setEnabled(on);
}

void CFileTransferConfig::LoadConfig() {
    const int type = Type();
    if (type == 23) return;  // no upload server on this model
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    cfg->GetParam(IDeviceCfg::ParamFtpMode, &m_ftp, static_cast<int>(sizeof m_ftp));
    Ctrl<QRadioButton>(m_ftp.FtpMode == 0 ? IDC_FT_ACTIVE : IDC_FT_PASSIVE)->setChecked(true);
    Ctrl<QCheckBox>(IDC_FT_LOG_PUT)->setChecked(m_ftp.LogPutEnable != 0);
    Ctrl<CRangeNumber>(IDC_FT_LOG_PERIOD)->setText(QString::number(m_ftp.LogPutPeriod / 60));
    UpdateLogEnable();
    Ctrl<QCheckBox>(IDC_FT_ERR_DETECT)->setChecked(m_ftp.ErrDetectEn != 0);
    Ctrl<CRangeNumber>(IDC_FT_SPEED)->setText(QString::number(m_ftp.ErrDetectSpeedMin));
    Ctrl<CRangeNumber>(IDC_FT_ERR_TIMEOUT)->setText(QString::number(m_ftp.ErrDetectTimeout / 60));
    UpdateErrEnable();

    ApplyModelState();
    // Models 8 and 12 keep their protocol choice across loads; the others start from SFTP.
    FillLists(ClassicLte(type));

    cfg->GetParam(IDeviceCfg::ParamFileTransfer, &m_cfg, static_cast<int>(sizeof m_cfg));
    Ctrl<QCheckBox>(IDC_FT_ENABLE)->setChecked(m_cfg.Enable != 0);
    SelectComboByData(Ctrl<QComboBox>(IDC_FT_PROTOCOL), static_cast<DWORD>(m_cfg.Protocol));
    ApplyProtocol(m_cfg.Protocol == kFtObs);
    SelectComboByData(Ctrl<QComboBox>(IDC_FT_NIC), static_cast<DWORD>(m_cfg.NicSel));
    Ctrl<QLineEdit>(IDC_FT_HOST)->setText(FromRecord(m_cfg.Host));
    Ctrl<CRangeNumber>(IDC_FT_PORT)->setText(QString::number(m_cfg.Port));
    Ctrl<QLineEdit>(IDC_FT_PATH)->setText(FromRecord(m_cfg.Path));
    Ctrl<QLineEdit>(IDC_FT_USER)->setText(FromRecord(m_cfg.User));
    Ctrl<QLineEdit>(IDC_FT_PASSWORD)->setText(FromRecord(m_cfg.Pwd));

    cfg->GetParam(IDeviceCfg::ParamObs, &m_obs, static_cast<int>(sizeof m_obs));
    Ctrl<QLineEdit>(IDC_FT_AK)->setText(FromRecord(m_obs.AccessKey));
    Ctrl<QLineEdit>(IDC_FT_SK)->setText(FromRecord(m_obs.SecretKey));
    Ctrl<QLineEdit>(IDC_FT_ENDPOINT)->setText(FromRecord(m_obs.EndPoint));
    Ctrl<QLineEdit>(IDC_FT_BUCKET)->setText(FromRecord(m_obs.Bucket));
}

void CFileTransferConfig::SaveConfig() {
    const int type = Type();
    if (type == 23) return;
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCurCfg();
    m_ftp.FtpMode = Ctrl<QRadioButton>(IDC_FT_PASSIVE)->isChecked() ? 1 : 0;
    m_ftp.LogPutEnable = Ctrl<QCheckBox>(IDC_FT_LOG_PUT)->isChecked() ? 1 : 0;
    m_ftp.LogPutPeriod = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FT_LOG_PERIOD)->Value() * 60);
    m_ftp.ErrDetectEn = Ctrl<QCheckBox>(IDC_FT_ERR_DETECT)->isChecked() ? 1 : 0;
    m_ftp.ErrDetectSpeedMin = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FT_SPEED)->Value());
    m_ftp.ErrDetectTimeout = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FT_ERR_TIMEOUT)->Value() * 60);
    cfg->SetParam(IDeviceCfg::ParamFtpMode, &m_ftp, static_cast<int>(sizeof m_ftp));

    auto server = [this] {
        m_cfg.Host = ToRecord(Ctrl<QLineEdit>(IDC_FT_HOST));
        m_cfg.Port = static_cast<std::int32_t>(Ctrl<CRangeNumber>(IDC_FT_PORT)->Value());
        m_cfg.User = ToRecord(Ctrl<QLineEdit>(IDC_FT_USER));
        m_cfg.Pwd = ToRecord(Ctrl<QLineEdit>(IDC_FT_PASSWORD));
    };
    auto bucket = [this, cfg] {
        m_obs.AccessKey = ToRecord(Ctrl<QLineEdit>(IDC_FT_AK));
        m_obs.SecretKey = ToRecord(Ctrl<QLineEdit>(IDC_FT_SK));
        m_obs.EndPoint = ToRecord(Ctrl<QLineEdit>(IDC_FT_ENDPOINT));
        m_obs.Bucket = ToRecord(Ctrl<QLineEdit>(IDC_FT_BUCKET));
        cfg->SetParam(IDeviceCfg::ParamObs, &m_obs, static_cast<int>(sizeof m_obs));
    };
    const auto nic = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_FT_NIC)));
    const auto path = ToRecord(Ctrl<QLineEdit>(IDC_FT_PATH));
    m_cfg.Protocol = static_cast<std::int32_t>(GetComboSelData(Ctrl<QComboBox>(IDC_FT_PROTOCOL)));
    m_cfg.Enable = Ctrl<QCheckBox>(IDC_FT_ENABLE)->isChecked() ? 1 : 0;
    if (HasBucketFields(type)) {
        m_cfg.NicSel = nic;
        m_cfg.Path = path;
        // The bucket keeps the server fields as they were loaded.
        if (m_cfg.Protocol == kFtObs) bucket();
        else server();
    } else if (UsbModel(type)) {
        m_cfg.NicSel = nic;
        m_cfg.Path = path;
        server();
    } else {
        // Model 10 offers the bucket but not its fields: they are written as they stand.
        m_cfg.Path = path;
        if (m_cfg.Protocol == kFtObs) {
            bucket();
        } else {
            m_cfg.NicSel = nic;
            server();
        }
    }
    cfg->SetParam(IDeviceCfg::ParamFileTransfer, &m_cfg, static_cast<int>(sizeof m_cfg));
}

void CFileTransferConfig::UpdateLanguage() {
    CFormPage::UpdateLanguage();
    FillLists(true);
}

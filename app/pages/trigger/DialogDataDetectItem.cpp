/*
 * Edits one data-detection rule: channel, frame format, ID code and mask, data length, and data
 * code and mask. OnDialogInit turns the numbers of m_rule into text, the handlers work on the
 * controls alone, and OnOk converts the text back into m_rule before accepting. The frame format
 * has no field of its own in the rule but is a bit of the ID code, so the format combo and the two
 * ID fields must change together.
 */
#include "app/pages/trigger/DialogDataDetectItem.h"

#include "app/config/DeviceCfgMgr.h"
#include "app/kit/ComboTable.h"
#include "app/kit/CtrlUtility.h"
#include "app/kit/DialogButtons.h"
#include "app/kit/HexEdit.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/filter/DialogCANIDAccMask.h"
#include "app/pages/logic/ConditionRules.h"
#include "app/pages/logic/DetectRules.h"
#include "app/pages/logic/PageLogicUtil.h"
#include "app/pages/record/ComboValues.h"
#include "app/pages/record/DataByteEditor.h"
#include "app/pages/trigger/DetectConfigIds.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Pads to eight upper-case digits: 0x1A3 becomes 000001A3.
QString Hex8(std::uint32_t v) { return QString::number(v, 16).toUpper().rightJustified(8, QLatin1Char('0')); }

std::uint32_t ReadHex(const CHexEdit* edit) { return ReadHex32(edit->text().toStdWString()); }

}  // namespace

CDialogDataDetectItem::CDialogDataDetectItem(const DataDetectRule& rule, QWidget* parent)
    : CBaseDlg(IDD_DATA_DETECT_ITEM, parent), m_rule(rule) {}

void CDialogDataDetectItem::BuildDialog() {
    auto* grid = new QGridLayout;
    const auto label = [&](int id, int row) {
        grid->addWidget(AddCtrl<QLabel>(id), row, 0);
        BindTemplateText(id);
    };
    label(IDC_DDI_CHANNEL_LABEL, 0);
    m_channel = AddCtrl<QComboBox>(IDC_DDI_CHANNEL);
    grid->addWidget(m_channel, 0, 1);
    label(IDC_DDI_FORMAT_LABEL, 1);
    m_format = AddCtrl<QComboBox>(IDC_DDI_FORMAT);
    grid->addWidget(m_format, 1, 1);
    label(IDC_DDI_ID_CODE_LABEL, 2);
    m_idCode = AddCtrl<CHexEdit>(IDC_DDI_ID_CODE);
    m_idCode->SetMaxChars();
    grid->addWidget(m_idCode, 2, 1);
    auto* idEditor = AddCtrl<QPushButton>(IDC_DDI_ID_EDITOR);
    BindTemplateText(IDC_DDI_ID_EDITOR);
    // Spans the code and mask rows because the ID editor changes both; the data editor button
    // below does the same.
    grid->addWidget(idEditor, 2, 2, 2, 1);
    label(IDC_DDI_ID_MASK_LABEL, 3);
    m_idMask = AddCtrl<CHexEdit>(IDC_DDI_ID_MASK);
    m_idMask->SetMaxChars();
    grid->addWidget(m_idMask, 3, 1);
    label(IDC_DDI_LENGTH_LABEL, 4);
    m_length = AddCtrl<QComboBox>(IDC_DDI_LENGTH);
    for (int len = 0; len <= 8; ++len) AddComboItem(m_length, static_cast<DWORD>(len), QString::number(len));
    grid->addWidget(m_length, 4, 1);
    label(IDC_DDI_DATA_CODE_LABEL, 5);
    m_dataCode = AddCtrl<CCANDataEdit>(IDC_DDI_DATA_CODE);
    grid->addWidget(m_dataCode, 5, 1);
    auto* dataEditor = AddCtrl<QPushButton>(IDC_DDI_DATA_EDITOR);
    BindTemplateText(IDC_DDI_DATA_EDITOR);
    grid->addWidget(dataEditor, 5, 2, 2, 1);
    label(IDC_DDI_DATA_MASK_LABEL, 6);
    m_dataMask = AddCtrl<CCANDataEdit>(IDC_DDI_DATA_MASK);
    grid->addWidget(m_dataMask, 6, 1);
    const int dataWidth = m_dataCode->fontMetrics().horizontalAdvance(QString(26, QLatin1Char('0')));
    m_dataCode->setMinimumWidth(dataWidth);
    m_dataMask->setMinimumWidth(dataWidth);
    grid->setColumnStretch(1, 1);

    auto* top = new QVBoxLayout(this);
    top->addLayout(grid);
    top->addStretch();
    top->addLayout(AddOkCancelRow(*this, [this] { OnOk(); }));

    BindCombo(m_format, FrameFormatOptions(), 0);
    // activated reports user choices alone, so selecting the stored format in OnDialogInit does
    // not rewrite the code and mask.
    connect(m_format, qOverload<int>(&QComboBox::activated), this, [this] { OnFormatChanged(); });
    connect(m_length, qOverload<int>(&QComboBox::activated), this, [this] {
        // Code and mask describe the same bytes, so both edits get the same limit.
        const int length = SelectedComboValue(m_length);
        m_dataCode->SetMaxBytes(length);
        m_dataMask->SetMaxBytes(length);
    });
    connect(idEditor, &QPushButton::clicked, this, [this] { OnIdEditor(); });
    connect(dataEditor, &QPushButton::clicked, this, [this] { OnDataEditor(); });
}

BOOL CDialogDataDetectItem::OnDialogInit() {
    m_dataCode->SetMaxBytes(8);
    m_dataMask->SetMaxBytes(8);
    FillModelChannels(m_channel);
    SelectComboByData(m_channel, static_cast<DWORD>(m_rule.Chn));
    // Eight bytes is the starting choice; a stored length from 0 to 8 then replaces it.
    SelectComboByData(m_length, 8);
    SelectComboByData(m_length, static_cast<DWORD>(m_rule.DataLen));
    // The format is derived from the frame-type bit of the ID code.
    SelectComboByData(m_format, (m_rule.IDFilter & kDetectExtBit) ? 1 : 0);
    // The frame-type bit stays visible in the text: extended ID 123 reads 40000123.
    m_idCode->setText(Hex8(m_rule.IDFilter));
    // The mask carries the frame-type bit from the start, so the text shows what OnOk will store.
    m_rule.IDMask |= kDetectExtBit;
    m_idMask->setText(Hex8(m_rule.IDMask));
    m_dataCode->setText(QString::fromStdWString(DataWordToText(m_rule.DataFilter, m_rule.DataLen)));
    m_dataMask->setText(QString::fromStdWString(DataWordToText(m_rule.DataMask, m_rule.DataLen)));
    return TRUE;
}

// Reads both fields, lets ApplyDetectFrameType adjust them to the chosen format and writes them
// back. Without this the code would keep the old frame type, and OnOk takes the type from the
// code, not from the combo.
void CDialogDataDetectItem::OnFormatChanged() {
    std::uint32_t code = ReadHex(m_idCode);
    std::uint32_t mask = ReadHex(m_idMask);
    ApplyDetectFrameType(code, mask, SelectedComboValue(m_format) == 1);
    m_idCode->setText(Hex8(code));
    m_idMask->setText(Hex8(mask));
}

// Passes the current pair to the ID editor and takes its result. A cancelled dialog or a pair it
// can't deliver returns early, leaving both fields as they were.
void CDialogDataDetectItem::OnIdEditor() {
    std::uint32_t code = ReadHex(m_idCode);
    std::uint32_t mask = ReadHex(m_idMask);
    CDialogCANIDAccMask dlg(this);
    // One row is enough, as a rule has a single code and mask pair.
    dlg.Report().ResetRows(1);
    dlg.SetExtended(SelectedComboValue(m_format) == 1);
    dlg.SetIdCodeMask(code, mask);
    if (dlg.DoModal() != IDOK) return;
    if (!dlg.GetIdCodeMask(&code, &mask)) return;
    m_idCode->setText(Hex8(code));
    m_idMask->setText(Hex8(mask));
}

void CDialogDataDetectItem::OnDataEditor() {
    EditDataByteTexts(this, SelectedComboValue(m_length), m_dataCode, m_dataMask);
}

void CDialogDataDetectItem::OnOk() {
    m_rule.Chn = SelectedComboValue(m_channel);
    // Set before the data is converted, because both TextToDataWord calls below use the new
    // length.
    m_rule.DataLen = SelectedComboValue(m_length);
    // The frame type travels in bit 30 of the ID code, which the format choice keeps in line.
    m_rule.IDFilter = ReadHex(m_idCode);
    // Puts the frame-type bit back even if the user typed a mask without it: 1FFFFFFF is stored as
    // 5FFFFFFF.
    m_rule.IDMask = ReadHex(m_idMask) | kDetectExtBit;
    std::uint64_t word = 0;
    // Text that can't be converted is stored as 0 and does not keep the dialog open; the mask
    // below is treated alike.
    m_rule.DataFilter = TextToDataWord(m_dataCode->text().toStdWString(), m_rule.DataLen, &word) ? word : 0;
    // Cleared so that nothing of the data code carries over into the mask conversion.
    word = 0;
    m_rule.DataMask = TextToDataWord(m_dataMask->text().toStdWString(), m_rule.DataLen, &word) ? word : 0;
    accept();
}

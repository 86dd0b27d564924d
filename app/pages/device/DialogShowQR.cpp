/*
 * Encodes a text as a QR symbol and paints it module by module. The dialog's constructor encodes,
 * BuildDialog lends the symbol to the picture, and the picture computes the module size anew on
 * each paint, so it follows the widget's size.
 */
#include "app/pages/device/DialogShowQR.h"

#include "foundation/Utility.h"
#include "app/kit/ButtonRow.h"
#include "app/kit/MessageBoxHost.h"
#include "app/pages/device/DialogTervixInfoIds.h"
#include "app/pages/logic/DeviceTexts.h"

#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kPictureSide = 240;
}

CQrPicture::CQrPicture(QWidget* parent) : QWidget(parent) { setMinimumSize(kPictureSide, kPictureSide); }

void CQrPicture::SetSymbol(const QRcode* symbol) {
    // Only borrowed: the dialog owns the symbol and frees it through SymbolFree.
    m_symbol = symbol;
    update();
}

void CQrPicture::paintEvent(QPaintEvent*) {
    if (!m_symbol) return;
    const int width = m_symbol->width;
    const int size = QrModuleSize(this->width(), height(), width);
    if (size <= 0) return;
    QPainter painter(this);
    for (int i = 0; i < width; ++i)
        for (int j = 0; j < width; ++j) {
            // Bit 0 of a module byte: dark module.
            const bool dark = (m_symbol->data[i * width + j] & 1) != 0;
            // Modules lie row by row, so i gives y and j gives x. With width 21, row 2 and column
            // 3 are byte 45.
            painter.fillRect(j * size, i * size, size, size, dark ? Qt::black : Qt::white);
        }
}

void CDialogShowQR::SymbolFree::operator()(QRcode* symbol) const { QRcode_free(symbol); }

CDialogShowQR::CDialogShowQR(const std::wstring& text, QWidget* parent) : CBaseDlg(show_qr::kTemplate, parent) {
    // Scanners read the bytes as the device reports them: the 8-bit form of the serial.
    const std::string bytes = WideToAnsi(text);
    // Version 0 lets the library choose the symbol's size. A refused text yields null, which
    // leaves m_symbol empty.
    if (!bytes.empty()) m_symbol.reset(QRcode_encodeString(bytes.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1));
}

CDialogShowQR::~CDialogShowQR() = default;

int CDialogShowQR::SymbolWidth() const { return m_symbol ? m_symbol->width : 0; }

void CDialogShowQR::BuildDialog() {
    auto* picture = AddCtrl<CQrPicture>(show_qr::IDC_PICTURE);
    picture->SetSymbol(m_symbol.get());
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addLayout(AddButtonRow(*this, {}, {IDOK}));
    connect(Ctrl<QPushButton>(IDOK), &QPushButton::clicked, this, &CDialogShowQR::accept);
}

#pragma once
// The QR code of a text (template 177, "二维码"): the device information
// dialog shows the cloud serial number with it so that a phone can scan it.
// The symbol is encoded once, at construction, and painted again on every
// paint; an empty text or a text the encoder refuses leaves the picture empty.
#include "app/kit/BaseDlg.h"

#include <QWidget>

#include <qrencode.h>

#include <memory>
#include <string>

// The picture a symbol is painted on: whole-number modules from the top-left
// corner, no quiet zone; nothing when the picture is smaller than the symbol.
class CQrPicture : public QWidget {
    Q_OBJECT
public:
    explicit CQrPicture(QWidget* parent = nullptr);
    void SetSymbol(const QRcode* symbol);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QRcode* m_symbol = nullptr;
};

class CDialogShowQR : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogShowQR(const std::wstring& text, QWidget* parent = nullptr);
    ~CDialogShowQR() override;

    // Modules per side of the encoded symbol; 0 when there is none.
    int SymbolWidth() const;

protected:
    void BuildDialog() override;

private:
    struct SymbolFree {
        void operator()(QRcode* symbol) const;
    };
    std::unique_ptr<QRcode, SymbolFree> m_symbol;
};

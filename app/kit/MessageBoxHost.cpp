#include "app/kit/MessageBoxHost.h"

#include "app/kit/UiSeams.h"

#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>
#include <QString>

#include <algorithm>
#include <atomic>

namespace {

std::atomic<IMessageBoxHost*> g_host{nullptr};

QMessageBox::StandardButtons ButtonsOf(UINT style) {
    switch (style & 0x0F) {
    case MB_OKCANCEL: return QMessageBox::Ok | QMessageBox::Cancel;
    case MB_YESNOCANCEL: return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    case MB_YESNO: return QMessageBox::Yes | QMessageBox::No;
    case MB_RETRYCANCEL: return QMessageBox::Retry | QMessageBox::Cancel;
    default: return QMessageBox::Ok;
    }
}

QMessageBox::Icon IconOf(UINT style) {
    switch (style & 0xF0) {
    case MB_ICONERROR: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONWARNING: return QMessageBox::Warning;
    case MB_ICONINFORMATION: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
    }
}

// A title bar draws the caption in a bold font between the window's icon and
// its buttons, some seven lines high together; a box narrower than all that
// has its caption cut short by the window manager.
void KeepCaptionWhole(QMessageBox& box) {
    QFont title = box.font();
    title.setBold(true);
    const QFontMetrics metrics(title);
    const int room = metrics.horizontalAdvance(box.windowTitle()) + 7 * metrics.height();
    // The box sizes itself from its layout's minimum: a strut across the layout sets it.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(room, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      std::max(1, grid->columnCount()));
}

}  // namespace

std::unique_ptr<QMessageBox> CQtMessageBoxHost::CreateBox(QWidget* parent, const std::wstring& caption,
                                                          const std::wstring& text, UINT style) {
    auto box = std::make_unique<QMessageBox>(IconOf(style), QString::fromStdWString(caption),
                                             QString::fromStdWString(text), ButtonsOf(style), DialogOwner(parent));
    // Escape answers Cancel where there is one and OK on a plain OK box; a Yes/No
    // box must be answered.
    const QMessageBox::StandardButtons buttons = ButtonsOf(style);
    if (buttons & QMessageBox::Cancel) box->setEscapeButton(QMessageBox::Cancel);
    else if (buttons == QMessageBox::Ok) box->setEscapeButton(QMessageBox::Ok);
    // A question whose first answer does harm names its second as the one Enter gives.
    if ((style & 0x300) == MB_DEFBUTTON2) {
        for (QMessageBox::StandardButton second : {QMessageBox::No, QMessageBox::Cancel})
            if (buttons & second) {
                box->setDefaultButton(second);
                break;
            }
    }
    KeepCaptionWhole(*box);
    return box;
}

int CQtMessageBoxHost::ResultFromButton(QMessageBox::StandardButton button, UINT style) {
    switch (button) {
    case QMessageBox::Ok: return IDOK;
    case QMessageBox::Cancel: return IDCANCEL;
    case QMessageBox::Retry: return IDRETRY;
    case QMessageBox::Yes: return IDYES;
    case QMessageBox::No: return IDNO;
    default: break;
    }
    // Closed some other way: the box's own way out.
    const QMessageBox::StandardButtons buttons = ButtonsOf(style);
    if (buttons & QMessageBox::Cancel) return IDCANCEL;
    if (buttons & QMessageBox::No) return IDNO;
    return IDOK;
}

int CQtMessageBoxHost::Show(QWidget* parent, const std::wstring& caption, const std::wstring& text, UINT style) {
    std::unique_ptr<QMessageBox> box = CreateBox(parent, caption, text, style);
    const int pressed = box->exec();
    return ResultFromButton(static_cast<QMessageBox::StandardButton>(pressed), style);
}

IMessageBoxHost& GetMessageBoxHost() {
    static CQtMessageBoxHost qtHost;
    IMessageBoxHost* host = g_host.load();
    return host ? *host : qtHost;
}

IMessageBoxHost* SetMessageBoxHost(IMessageBoxHost* host) { return g_host.exchange(host); }

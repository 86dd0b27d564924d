/*
 * Shows one splash window through static functions that share g_splash. ShowSplash creates it,
 * SetText stores text and step and repaints, and DestroySplash deletes it, after which a new one
 * can be shown. Painting goes through Render, which needs no window and can be checked by itself.
 */
#include "app/shell/start/SplashDlg.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPen>
#include <QScreen>

namespace {
CSplashDlg* g_splash = nullptr;
}

CSplashDlg::CSplashDlg(const QImage& image)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_image(image) {
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("145"));
    setFixedSize(image.size());
}

bool CSplashDlg::ShowSplash(const QString& path) {
    if (path.isEmpty() || g_splash) return false;
    QImage image(path);
    if (image.isNull()) return false;
    g_splash = new CSplashDlg(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    if (QScreen* screen = QGuiApplication::primaryScreen())
        g_splash->move(screen->availableGeometry().center() - g_splash->rect().center());
    g_splash->show();
    g_splash->raise();
    return true;
}

CSplashDlg* CSplashDlg::Instance() { return g_splash; }

void CSplashDlg::DestroySplash() {
    delete g_splash;
    g_splash = nullptr;
}

bool CSplashDlg::SetText(const QString& text, int step) {
    if (!g_splash) return false;
    g_splash->m_text = QStringLiteral("    ") + text;
    g_splash->m_step = step;
    // repaint draws at once, while update would wait for the event loop, which start-up work keeps
    // from running.
    g_splash->repaint();
    return true;
}

QImage CSplashDlg::Render(const QImage& image, int step, const QString& text) {
    QImage out = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The track ends at x 450 and the text box at y 282, so both fit from 500 x 300 on.
    if (out.height() >= 300 && out.width() >= 500) {
        p.setPen(QPen(QColor(0xF5, 0xF5, 0xF5), 2.5));
        p.drawLine(120, 250, 450, 250);
        if (step <= kTotalSteps) {
            p.setPen(QPen(QColor(0, 0xFF, 0), 2.5));
            // Step 10 ends the line at 120 + 10 * 330 / 100 = 153, and step 100 at 450, the end of
            // the track.
            p.drawLine(120, 250, 120 + step * 330 / kTotalSteps, 250);
        }
        if (!text.isEmpty()) {
            p.setPen(QColor(0xF5, 0xF5, 0xF5));
            p.drawText(QRect(120, 258, 330, 24), Qt::AlignLeft | Qt::AlignTop, text);
        }
    }
    return out;
}

void CSplashDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.drawImage(0, 0, Render(m_image, m_step, m_text));
}

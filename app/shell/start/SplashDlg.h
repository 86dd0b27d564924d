#pragma once
// The start-up splash: the image beside the program with a progress track
// that grows while the main window is prepared. A frameless, translucent
// window; one at a time.
#include <QImage>
#include <QString>
#include <QWidget>

#include <memory>

class CSplashDlg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTotalSteps = 100;

    // Shows the splash from the image file; false when the path is empty, a
    // splash exists already or the image cannot be read.
    static bool ShowSplash(const QString& path);
    // The splash that is shown; null when none.
    static CSplashDlg* Instance();
    static void DestroySplash();
    // New text (shown after four blanks) and step; false without a splash.
    static bool SetText(const QString& text, int step);

    // The picture of a step: the image, and when it is at least 500 x 300 the
    // grey track and, up to the last step, the green progress line.
    static QImage Render(const QImage& image, int step, const QString& text);

    int Step() const { return m_step; }
    QString Text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    explicit CSplashDlg(const QImage& image);
    QImage m_image;
    int m_step = 0;
    QString m_text;
};

// Draws logstudio's splash image: a dark panel with the program's name and two
// bus lines carrying a frame, and a quiet band where the splash draws its
// progress track (y 250, x 120 to 450) and its text below it.
//   splashart OUTPUT.jpg
#include <QColor>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 570;
constexpr int kHeight = 340;

// Bits of a frame as the two bus lines show them: 1 recessive, 0 dominant.
const std::vector<int> kBits = {1, 1, 0, 1, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 1, 1};

// One bus line: at `recessive` for a 1, at `dominant` for a 0, square edges.
QPainterPath BusLine(double left, double right, double recessive, double dominant) {
    const double step = (right - left) / static_cast<double>(kBits.size());
    QPainterPath path;
    double y = kBits.front() ? recessive : dominant;
    path.moveTo(left, y);
    for (size_t i = 0; i < kBits.size(); ++i) {
        const double next = kBits[i] ? recessive : dominant;
        const double x = left + step * static_cast<double>(i);
        if (next != y) path.lineTo(x, next);
        y = next;
        path.lineTo(x + step, y);
    }
    return path;
}

QImage Draw() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(0x10, 0x2A, 0x4C));
    sky.setColorAt(1.0, QColor(0x06, 0x12, 0x24));
    p.fillRect(image.rect(), sky);

    // A measuring grid, faint.
    p.setPen(QPen(QColor(0x2A, 0x4A, 0x72), 1));
    for (int x = 30; x < kWidth; x += 30)
        for (int y = 30; y < 215; y += 30) p.drawPoint(x, y);

    // The two lines of a bus carrying a frame.
    p.setPen(QPen(QColor(0x4F, 0xD1, 0xE8), 2.2));
    p.drawPath(BusLine(40, kWidth - 40, 150, 128));
    p.setPen(QPen(QColor(0xF2, 0xA6, 0x3B), 2.2));
    p.drawPath(BusLine(40, kWidth - 40, 162, 184));

    // The name.
    QFont name(QStringLiteral("DejaVu Sans"));
    name.setPixelSize(46);
    name.setBold(true);
    p.setFont(name);
    p.setPen(QColor(0xF5, 0xF5, 0xF5));
    p.drawText(QRect(40, 34, kWidth - 80, 60), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("logstudio"));
    QFont tag(QStringLiteral("DejaVu Sans"));
    tag.setPixelSize(15);
    p.setFont(tag);
    p.setPen(QColor(0xA9, 0xC4, 0xE0));
    p.drawText(QRect(44, 88, kWidth - 80, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("CAN / CAN FD data logger configuration"));

    // A thin frame around the panel.
    p.setPen(QPen(QColor(0x2E, 0x5A, 0x8A), 1));
    p.drawRect(image.rect().adjusted(0, 0, -1, -1));
    p.end();
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: splashart OUTPUT.jpg\n");
        return 2;
    }
    // Text needs the font database of a GUI application; no screen is needed.
    int qtArgc = 3;
    char program[] = "splashart", option[] = "-platform", platform[] = "offscreen";
    char* qtArgv[] = {program, option, platform, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    if (!Draw().save(QString::fromLocal8Bit(argv[1]), "JPG", 92)) {
        std::fprintf(stderr, "splashart: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

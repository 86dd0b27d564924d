// Draws logstudio's tool-bar and navigation icons as Windows icon files, each
// at 16, 24, 32 and 48 pixels: a rounded badge in the colour of its kind with
// a white sign, drawn for each size so that it stays legible at 16.
//   iconart OUTPUT_FOLDER
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// Renders a fixed table of signs into icon files and writes them to the folder given on the
// command line. main walks through Icons(); for each entry IconFile has Draw paint one picture per
// size listed here, IconImage turns each into the stored bitmap form, and a directory of sizes and
// offsets goes in front. The signs are functions that draw through Sign in a unit square, so the
// same code serves all sizes. Draw must therefore move and scale the painter and work out the line
// width before it calls them.
constexpr int kSizes[] = {16, 24, 32, 48};

// Colours of the kinds of commands and pages.
const QColor kFile(0x3A, 0x7A, 0xC4);     // files on disk
const QColor kDevice(0x2E, 0x8B, 0x57);   // the device and its configuration
const QColor kRecord(0xC2, 0x4A, 0x3A);   // recording
const QColor kInfo(0x5A, 0x5F, 0xA8);     // information
const QColor kBus(0x1F, 0x7F, 0x8F);      // buses and inputs
const QColor kNet(0x7A, 0x4F, 0xA8);      // networks and the cloud
const QColor kPlace(0xD0, 0x86, 0x1C);    // positions and tracks
const QColor kRule(0x8A, 0x6A, 0x2A);     // filters and triggers

// The sign is drawn in a square of 1 x 1; `p` is scaled to the icon, `line`
// is a stroke of about two pixels at any size.
struct Sign {
    // Borrowed from Draw, so a Sign is good only during the draw call.
    QPainter& p;
    double line;  // in the unit square
    // `width` is a factor on the usual line, so 0.7 gives a thinner stroke at all sizes. The pen
    // is scaled along with the painter, which is why `line` is given in units of the square.
    QPen Pen(double width = 1.0) const {
        QPen pen(Qt::white, line * width);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        return pen;
    }
    void Stroke(const QPainterPath& path, double width = 1.0) const {
        // Fill may have left a white brush behind, and drawPath would then fill even an open path.
        p.setBrush(Qt::NoBrush);
        p.setPen(Pen(width));
        p.drawPath(path);
    }
    void Fill(const QPainterPath& path) const {
        // Without a pen the shape ends at its own outline; a stroke would make it half a line
        // wider all round.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawPath(path);
    }
    void Arrow(QPointF from, QPointF to, double head = 0.16) const {
        QPainterPath path;
        path.moveTo(from);
        path.lineTo(to);
        // The direction of the shaft in radians; atan2 also copes with vertical arrows, where a
        // division would fail.
        const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
        // Each side of the head runs back from the tip at 0.6 radians (about 34 degrees) to the
        // shaft. For the arrow from (0.5, 0.5) to (0.5, 0.08) with head 0.2, the sides end near
        // (0.61, 0.25) and (0.39, 0.25). They are drawn side, tip, side in one go, so the tip gets
        // a round join.
        path.moveTo(to.x() - head * std::cos(a - 0.6), to.y() - head * std::sin(a - 0.6));
        path.lineTo(to);
        path.lineTo(to.x() - head * std::cos(a + 0.6), to.y() - head * std::sin(a + 0.6));
        Stroke(path);
    }
    void Dot(QPointF at, double r) const {
        QPainterPath path;
        path.addEllipse(at, r, r);
        Fill(path);
    }
};

// The path stays open: the caller closes it or repeats the first point at the end. The first point
// has to be a moveTo, as a new path would otherwise start with a line from (0, 0).
QPainterPath Polyline(std::initializer_list<QPointF> points) {
    QPainterPath path;
    bool first = true;
    for (const QPointF& at : points) {
        if (first) path.moveTo(at);
        else path.lineTo(at);
        first = false;
    }
    return path;
}

QPainterPath Box(double x, double y, double w, double h, double r = 0.04) {
    QPainterPath path;
    path.addRoundedRect(QRectF(x, y, w, h), r, r);
    return path;
}

// A logger below the sign: a wide box with a lamp.
void Logger(const Sign& s) {
    // Takes up y from 0.62 to 0.88, which leaves the space above for the arrow that the callers
    // add.
    s.Stroke(Box(0.1, 0.62, 0.8, 0.26));
    s.Dot({0.26, 0.75}, 0.06);
}

// A bus line carrying bits, as the splash draws it: at `recessive` for a 1,
// at `dominant` for a 0.
QPainterPath BusWave(double recessive, double dominant, std::initializer_list<int> bits) {
    // The bits share the width from 0.1 to 0.9 equally, so six bits get about 0.133 each. The list
    // must not be empty: the division and the read of its first element both need a bit.
    const double step = 0.8 / static_cast<double>(bits.size());
    QPainterPath path;
    double x = 0.1, level = *bits.begin() ? recessive : dominant;
    path.moveTo(x, level);
    for (int bit : bits) {
        const double next = bit ? recessive : dominant;
        // A vertical edge is added only where the level changes, so equal neighbours such as 1, 1
        // run on as one straight line.
        if (next != level) path.lineTo(x, next);
        level = next;
        x += step;
        path.lineTo(x, level);
    }
    return path;
}

// A map pin from its tip up to its top, `width` across.
QPainterPath Pin(double x, double tip, double top, double width) {
    // The control points lie `side` to the left and right, and the curve stays within them. The
    // lower ones sit 48 percent of the way up: with the tip at 0.88 and the top at 0.12,
    // `shoulder` is about 0.515.
    const double side = width / 2, shoulder = tip - (tip - top) * 0.48;
    QPainterPath pin;
    pin.moveTo(x, tip);
    pin.cubicTo(x - side, shoulder, x - side, top, x, top);
    // Mirrors the first curve and ends at the tip again, so the outline is closed for both Stroke
    // and Fill.
    pin.cubicTo(x + side, top, x + side, shoulder, x, tip);
    return pin;
}

// The file name is taken relative to the output folder. It must be unique in the table, because a
// second icon of the same name would overwrite the first.
struct Icon {
    const char* file;
    QColor colour;
    std::function<void(const Sign&)> draw;
};

const std::vector<Icon>& Icons() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<Icon> icons = {
        // The standard tool bar.
        {"toolbar_load.ico", kFile,
         [](const Sign& s) {
             // An open folder: its back, and the front tilted open.
             s.Stroke(Polyline({{0.12, 0.82}, {0.12, 0.22}, {0.38, 0.22}, {0.46, 0.32}, {0.76, 0.32}, {0.76, 0.46}}));
             QPainterPath front = Polyline({{0.12, 0.82}, {0.28, 0.46}, {0.92, 0.46}, {0.76, 0.82}});
             // Draws the edge back to the first point and gives that corner a join like the
             // others.
             front.closeSubpath();
             s.Stroke(front);
         }},
        {"toolbar_save.ico", kFile,
         [](const Sign& s) {
             s.Stroke(Polyline({{0.18, 0.18}, {0.7, 0.18}, {0.82, 0.3}, {0.82, 0.82}, {0.18, 0.82}, {0.18, 0.18}}));
             s.Stroke(Box(0.32, 0.18, 0.3, 0.2, 0.0));
             s.Stroke(Box(0.3, 0.56, 0.4, 0.26, 0.0));
         }},
        {"toolbar_time.ico", kDevice,
         [](const Sign& s) {
             QPainterPath face;
             face.addEllipse(QPointF(0.5, 0.5), 0.33, 0.33);
             s.Stroke(face);
             s.Stroke(Polyline({{0.5, 0.3}, {0.5, 0.5}, {0.65, 0.6}}));
         }},
        {"toolbar_getcfg.ico", kDevice,
         [](const Sign& s) {
             Logger(s);
             s.Arrow({0.5, 0.5}, {0.5, 0.08}, 0.2);
         }},
        {"toolbar_setcfg.ico", kDevice,
         [](const Sign& s) {
             Logger(s);
             // The same line as in the icon before, run the other way: there the arrow leaves the
             // logger, here it comes down to it.
             s.Arrow({0.5, 0.08}, {0.5, 0.5}, 0.2);
         }},
        {"toolbar_pause.ico", kRecord,
         [](const Sign& s) {
             s.Fill(Box(0.28, 0.24, 0.15, 0.52));
             s.Fill(Box(0.57, 0.24, 0.15, 0.52));
         }},
        {"toolbar_continue.ico", kRecord,
         [](const Sign& s) {
             QPainterPath play = Polyline({{0.32, 0.22}, {0.78, 0.5}, {0.32, 0.78}});
             play.closeSubpath();
             s.Fill(play);
         }},
        {"toolbar_clrstore.ico", kRecord,
         [](const Sign& s) {
             // A storage card, crossed out.
             s.Stroke(Polyline({{0.2, 0.1}, {0.62, 0.1}, {0.8, 0.28}, {0.8, 0.9}, {0.2, 0.9}, {0.2, 0.1}}));
             s.Stroke(Polyline({{0.38, 0.42}, {0.62, 0.66}}), 1.2);
             s.Stroke(Polyline({{0.62, 0.42}, {0.38, 0.66}}), 1.2);
         }},
        {"toolbar_devinfo.ico", kInfo,
         [](const Sign& s) {
             s.Dot({0.5, 0.24}, 0.08);
             s.Fill(Box(0.42, 0.4, 0.16, 0.42));
         }},
        {"toolbar_about.ico", kInfo,
         [](const Sign& s) {
             QPainterPath mark;
             mark.moveTo(0.32, 0.36);
             mark.cubicTo(0.32, 0.12, 0.7, 0.12, 0.7, 0.34);
             mark.cubicTo(0.7, 0.5, 0.5, 0.5, 0.5, 0.64);
             s.Stroke(mark, 1.1);
             s.Dot({0.5, 0.82}, 0.07);
         }},
        // The navigation tree.
        {"tree_hardware.ico", kInfo,
         [](const Sign& s) {
             s.Stroke(Box(0.3, 0.3, 0.4, 0.4));
             // Each round adds one pin to each of the four sides, so two offsets make eight.
             for (double at : {0.4, 0.6}) {
                 s.Stroke(Polyline({{at, 0.12}, {at, 0.3}}));
                 s.Stroke(Polyline({{at, 0.7}, {at, 0.88}}));
                 s.Stroke(Polyline({{0.12, at}, {0.3, at}}));
                 s.Stroke(Polyline({{0.7, at}, {0.88, at}}));
             }
         }},
        {"tree_logging.ico", kRecord,
         [](const Sign& s) {
             s.Dot({0.3, 0.3}, 0.12);
             // The first line starts at 0.5 to leave room for the dot, which reaches to 0.42.
             // Comparing with 0.3 is exact here because `y` is a copy of the same literal.
             for (double y : {0.3, 0.52, 0.74}) s.Stroke(Polyline({{y == 0.3 ? 0.5 : 0.18, y}, {0.84, y}}));
         }},
        {"tree_filemgr.ico", kFile,
         [](const Sign& s) {
             s.Stroke(Polyline({{0.14, 0.24}, {0.4, 0.24}, {0.48, 0.34}, {0.86, 0.34}, {0.86, 0.8}, {0.14, 0.8}, {0.14, 0.24}}));
         }},
        {"tree_comm.ico", kNet,
         [](const Sign& s) {
             s.Dot({0.5, 0.7}, 0.08);
             for (double r : {0.22, 0.4}) {
                 QPainterPath arc;
                 // Without arcMoveTo, arcTo would first draw a line from the origin to the start
                 // of the arc. Angles count in degrees counter-clockwise from the right, so 40
                 // plus a sweep of 100 ends at 140, centred on straight up.
                 arc.arcMoveTo(QRectF(0.5 - r, 0.7 - r, 2 * r, 2 * r), 40);
                 arc.arcTo(QRectF(0.5 - r, 0.7 - r, 2 * r, 2 * r), 40, 100);
                 s.Stroke(arc);
             }
         }},
        {"tree_gps.ico", kPlace,
         [](const Sign& s) {
             s.Stroke(Pin(0.5, 0.88, 0.12, 0.6));
             s.Dot({0.5, 0.38}, 0.08);
         }},
        {"toolbar_saveas.ico", kBus,
         [](const Sign& s) {
             // Frames sent: lines leaving to the right.
             for (double y : {0.3, 0.5, 0.7}) s.Stroke(Polyline({{0.14, y}, {0.5, y}}));
             s.Arrow({0.5, 0.5}, {0.86, 0.5}, 0.2);
         }},
        {"tree_filter.ico", kRule,
         [](const Sign& s) {
             QPainterPath funnel = Polyline({{0.14, 0.2}, {0.86, 0.2}, {0.58, 0.52}, {0.58, 0.84}, {0.42, 0.74}, {0.42, 0.52}});
             funnel.closeSubpath();
             s.Stroke(funnel);
         }},
        {"tree_trigger.ico", kRule,
         [](const Sign& s) {
             QPainterPath bolt = Polyline({{0.56, 0.1}, {0.26, 0.54}, {0.48, 0.54}, {0.42, 0.9}, {0.74, 0.44}, {0.52, 0.44}});
             bolt.closeSubpath();
             s.Fill(bolt);
         }},
        {"tree_network.ico", kNet,
         [](const Sign& s) {
             s.Stroke(Polyline({{0.5, 0.22}, {0.2, 0.76}, {0.8, 0.76}, {0.5, 0.22}}), 0.8);
             for (QPointF at : {QPointF(0.5, 0.22), QPointF(0.2, 0.76), QPointF(0.8, 0.76)}) s.Dot(at, 0.15);
         }},
        {"tree_can.ico", kBus,
         [](const Sign& s) {
             // The two lines of a bus: one while recessive, pulled apart by a dominant bit.
             s.Stroke(BusWave(0.5, 0.2, {1, 0, 1, 1, 0, 1}));
             // The same bits with the dominant level mirrored about 0.5: the lines coincide for a
             // 1 and stand 0.6 apart for a 0.
             s.Stroke(BusWave(0.5, 0.8, {1, 0, 1, 1, 0, 1}));
         }},
        {"tree_general.ico", kInfo,
         [](const Sign& s) {
             // Three sliders.
             const double knobs[] = {0.34, 0.66, 0.46};
             for (int i = 0; i < 3; ++i) {
                 // Gives 0.26, 0.5 and 0.74, one line for each entry of `knobs`.
                 const double y = 0.26 + 0.24 * i;
                 s.Stroke(Polyline({{0.16, y}, {0.84, y}}), 0.7);
                 s.Dot({knobs[i], y}, 0.09);
             }
         }},
        {"tree_dataconvert.ico", kFile,
         [](const Sign& s) {
             s.Arrow({0.16, 0.34}, {0.84, 0.34}, 0.18);
             s.Arrow({0.84, 0.66}, {0.16, 0.66}, 0.18);
         }},
        {"tree_lin.ico", kBus,
         [](const Sign& s) {
             // One line.
             s.Stroke(BusWave(0.72, 0.28, {1, 0, 1, 1, 0, 1}));
         }},
        {"tree_di.ico", kBus,
         [](const Sign& s) {
             s.Stroke(Box(0.56, 0.26, 0.28, 0.48));
             // The arrow ends inside the box, whose left edge is at 0.56; in the next icon it
             // starts inside the box and points out of it.
             s.Arrow({0.12, 0.5}, {0.66, 0.5}, 0.16);
         }},
        {"tree_do.ico", kBus,
         [](const Sign& s) {
             s.Stroke(Box(0.16, 0.26, 0.28, 0.48));
             s.Arrow({0.34, 0.5}, {0.88, 0.5}, 0.16);
         }},
        {"tree_firmwareupdate.ico", kDevice,
         [](const Sign& s) {
             // A chip with its pins, and the new code going in.
             s.Stroke(Box(0.24, 0.18, 0.52, 0.64));
             for (double y : {0.34, 0.5, 0.66}) {
                 s.Stroke(Polyline({{0.08, y}, {0.24, y}}), 0.7);
                 s.Stroke(Polyline({{0.76, y}, {0.92, y}}), 0.7);
             }
             s.Arrow({0.5, 0.7}, {0.5, 0.3}, 0.14);
         }},
        {"tree_sms.ico", kNet,
         [](const Sign& s) {
             QPainterPath bubble = Polyline({{0.14, 0.2}, {0.86, 0.2}, {0.86, 0.66}, {0.44, 0.66}, {0.26, 0.84}, {0.28, 0.66}, {0.14, 0.66}});
             bubble.closeSubpath();
             s.Stroke(bubble);
         }},
        {"tree_diskusage.ico", kRecord,
         [](const Sign& s) {
             QPainterPath whole;
             whole.addEllipse(QPointF(0.5, 0.5), 0.34, 0.34);
             s.Stroke(whole);
             QPainterPath share;
             share.moveTo(0.5, 0.5);
             // Starts at the top and sweeps 120 degrees clockwise, the minus sign giving the
             // direction, so a third of the disc is filled. As the path began in the centre, arcTo
             // adds the first straight edge and closeSubpath the second.
             share.arcTo(QRectF(0.16, 0.16, 0.68, 0.68), 90, -120);
             share.closeSubpath();
             s.Fill(share);
         }},
        {"tree_gps_track.ico", kPlace,
         [](const Sign& s) {
             QPainterPath track;
             track.moveTo(0.14, 0.84);
             track.cubicTo(0.5, 0.84, 0.3, 0.4, 0.66, 0.4);
             s.Stroke(track, 0.8);
             s.Dot({0.14, 0.84}, 0.08);
             s.Fill(Pin(0.7, 0.5, 0.1, 0.36));
         }},
        {"tree_net_transfer.ico", kNet,
         [](const Sign& s) {
             s.Arrow({0.34, 0.84}, {0.34, 0.16}, 0.18);
             s.Arrow({0.66, 0.16}, {0.66, 0.84}, 0.18);
         }},
    };
    return icons;
}

QImage Draw(const Icon& icon, int size) {
    QImage image(size, size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. Clearing them also gives the corners outside the badge
    // alpha 0, which the mask in IconImage relies on.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, size);
    g.setColorAt(0, icon.colour.lighter(118));
    g.setColorAt(1, icon.colour.darker(120));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    // Inset by half a pixel on each side, so the badge and its smoothed edge stay inside the
    // image.
    p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
    // The sign fills the badge inside a margin; its strokes are two pixels
    // wide at 16 and grow slowly with the size.
    const double margin = size / 8.0;
    // The margin is in pixels, so the move must come before the scaling; afterwards it would count
    // in units of the square. At size 16 the margin is 2 and the unit square covers 12 x 12
    // pixels.
    p.translate(margin, margin);
    p.scale(size - 2 * margin, size - 2 * margin);
    // Dividing by the side of the sign cancels the painter's scale. Size 16 gives 2.6 / 12, which
    // is drawn 2.6 pixels wide; size 48 gives 4.6 / 36, drawn 4.6 wide.
    const double line = (1.6 + size / 16.0) / (size - 2 * margin);
    icon.draw(Sign{p, line});
    // The painter has to let go of the image before it is returned.
    p.end();
    return image;
}

// Writes the low byte first whatever the byte order of the machine, and drops bits above the 16th.
void Put16(std::string& out, unsigned v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One icon image as a Windows icon stores it: a 32-bit bitmap of twice the
// height (colour rows bottom up, then the 1-bit mask of the transparent pixels).
std::string IconImage(const QImage& image) {
    const int w = image.width(), h = image.height();
    // Mask rows hold one bit per pixel and are padded to whole groups of four bytes: 4 bytes for
    // widths 16, 24 and 32, and 8 for 48.
    const int maskRow = ((w + 31) / 32) * 4;
    std::string out;
    // The size of the bitmap header itself; the fields from here to the four zeros add up to these
    // 40 bytes, so none may be left out or reordered.
    Put32(out, 40);
    Put32(out, static_cast<std::uint32_t>(w));
    // Twice the height, because colour rows and mask rows are counted together.
    Put32(out, static_cast<std::uint32_t>(2 * h));
    Put16(out, 1);
    Put16(out, 32);
    Put32(out, 0);
    // The bytes after the header: for size 16 that is 16 * 16 * 4 colour bytes plus 16 mask rows
    // of 4, or 1088.
    Put32(out, static_cast<std::uint32_t>(w * h * 4 + maskRow * h));
    for (int i = 0; i < 4; ++i) Put32(out, 0);
    for (int y = h - 1; y >= 0; --y)
        for (int x = 0; x < w; ++x) Put32(out, image.pixel(x, y));  // B, G, R, A in little-endian order
    for (int y = h - 1; y >= 0; --y) {
        // Starts with all bits 0, meaning opaque, and sets one for each pixel of alpha 0. The
        // leftmost pixel is the highest bit: x = 10 falls in byte 1 as 0x20. Half-transparent edge
        // pixels stay unmasked and depend on their alpha value.
        std::string row(static_cast<size_t>(maskRow), '\0');
        for (int x = 0; x < w; ++x)
            if (qAlpha(image.pixel(x, y)) == 0) row[static_cast<size_t>(x / 8)] |= static_cast<char>(0x80 >> (x % 8));
        out += row;
    }
    return out;
}

std::string IconFile(const Icon& icon) {
    std::vector<std::string> images;
    // All pictures are made first, since the directory in front of them needs their sizes.
    for (int size : kSizes) images.push_back(IconImage(Draw(icon, size)));
    std::string out;
    // The six-byte file header: a reserved 0, type 1 for an icon, and the number of pictures.
    Put16(out, 0);
    Put16(out, 1);
    Put16(out, static_cast<unsigned>(images.size()));
    // The first picture follows the header and one 16-byte entry per picture, so with four sizes
    // it starts at 70. The one of size 16 takes 40 + 1088 bytes, so the next starts at 1198.
    std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        // Width and height have one byte each in an entry, so a size above 255 could not be
        // written this way.
        out += static_cast<char>(kSizes[i]);
        out += static_cast<char>(kSizes[i]);
        out += '\0';  // no palette
        out += '\0';
        Put16(out, 1);
        Put16(out, 32);
        Put32(out, static_cast<std::uint32_t>(images[i].size()));
        Put32(out, offset);
        offset += static_cast<std::uint32_t>(images[i].size());
    }
    // Must follow the order of the directory entries, as their offsets were added up in that
    // order.
    for (const std::string& image : images) out += image;
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: iconart OUTPUT_FOLDER\n");
        // A wrong call returns 2, while a folder or file that cannot be written returns 1.
        return 2;
    }
    int qtArgc = 3;
    // Qt gets arguments of its own: the offscreen platform lets the program run without a display,
    // and the user's argument never reaches Qt. They are arrays because Qt takes writable char
    // pointers, and they must live as long as `app`.
    char program[] = "iconart", option[] = "-platform", platform[] = "offscreen";
    char* qtArgv[] = {program, option, platform, nullptr};
    QGuiApplication app(qtArgc, qtArgv);
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // Makes missing parent folders too and also succeeds when the folder is already there.
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "iconart: cannot make %s\n", argv[1]);
        return 1;
    }
    for (const Icon& icon : Icons()) {
        const std::string bytes = IconFile(icon);
        QFile out(folder.filePath(QString::fromLatin1(icon.file)));
        // The conditions run in this order: open, write in full, then flush, which brings out
        // errors that buffering would hide until the file is closed. The first failure ends the
        // program, and icons already written stay in the folder.
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            out.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
            !out.flush()) {
            std::fprintf(stderr, "iconart: cannot write %s\n", icon.file);
            return 1;
        }
    }
    return 0;
}

/*
 * Maps module ids to a name text and an icon through one constant table. Name lookups go through
 * FindModuleRow, while CreateModuleImageList walks the whole table once and returns a vector
 * indexed by module id. Icons come from files in the program folder, with a style icon standing in
 * for a module file and a drawn badge for the program icon. QPixmap and QStyle are used here, so a
 * QApplication has to exist before icons are requested.
 */
#include "app/shell/navigation/ModuleTable.h"

#include "app/shell/settings/GenGlobal.h"
#include "platform/ProgramDir.h"
#include "platform/QtFileNames.h"

#include <QApplication>
#include <QFileInfo>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QStyle>

#include <iterator>

namespace {

// Rows in id order, except that 52 stands after 45.
constexpr ModuleRow kModules[] = {
    {0, 323, L"tree_hardware.ico"},        {1, 324, L"tree_logging.ico"},
    {2, 325, L"tree_filemgr.ico"},         {3, 490, L"tree_comm.ico"},
    {4, 755, L"tree_gps.ico"},             {5, 791, L"toolbar_saveas.ico"},
    {6, 303, L"tree_filter.ico"},          {7, 310, L"tree_trigger.ico"},
    {8, 116, L"tree_network.ico"},         {9, 61207, L"tree_network.ico"},
    {10, 326, L"tree_can.ico"},            {11, 327, L"tree_general.ico"},
    {12, 303, L"tree_filter.ico"},         {13, 310, L"tree_trigger.ico"},
    {14, 308, L"tree_dataconvert.ico"},    {15, 302, L"tree_lin.ico"},
    {16, 304, L"tree_di.ico"},             {17, 305, L"tree_do.ico"},
    {18, 326, L"tree_can.ico"},            {19, 303, L"tree_filter.ico"},
    {20, 310, L"tree_trigger.ico"},        {21, 304, L"tree_di.ico"},
    {22, 486, L"tree_firmwareupdate.ico"}, {23, 487, L"tree_sms.ico"},
    {24, 488, L"tree_gps.ico"},            {25, 489, L"tree_network.ico"},
    {26, 499, L"tree_diskusage.ico"},      {27, 616, L"tree_gps_track.ico"},
    {28, 616, L"tree_gps_track.ico"},      {29, 646, L"tree_net_transfer.ico"},
    {30, 326, L"tree_can.ico"},            {31, 486, L"tree_firmwareupdate.ico"},
    {32, 675, L"tree_diskusage.ico"},      {33, 676, L"tree_network.ico"},
    {34, 713, L"tree_trigger.ico"},        {35, 716, L"tree_dataconvert.ico"},
    {36, 303, L"tree_filter.ico"},         {37, 756, L"toolbar_saveas.ico"},
    {38, 757, L"tree_trigger.ico"},        {39, 758, L"tree_trigger.ico"},
    {40, 853, L"tree_comm.ico"},           {41, 869, L"tree_comm.ico"},
    {42, 938, L"tree_net_transfer.ico"},   {43, 907, L"tree_hardware.ico"},
    {44, 911, L"tree_can.ico"},            {45, 908, L"tree_trigger.ico"},
    {52, 935, L"tree_trigger.ico"},        {46, 303, L"tree_filter.ico"},
    {47, 909, L"tree_network.ico"},        {48, 676, L"tree_network.ico"},
    {49, 61211, L"tree_network.ico"},      {50, 61212, L"tree_can.ico"},
    {51, 910, L"tree_network.ico"},        {53, 310, L"tree_trigger.ico"},
    {54, 302, L"tree_lin.ico"},            {55, 1313, L"tree_hardware.ico"},
    {56, 116, L"tree_network.ico"},        {57, 61208, L"tree_network.ico"},
};
// FindModuleRow indexes the table with any id below kModuleCount, so the two sizes must match. A
// new module needs both a row and a higher count.
static_assert(std::size(kModules) == kModuleCount);

// The tests run from special to general: ids 0 to 9 get a folder, 28 a computer and the remaining
// ids a file. Without an application style the result is a null icon.
QIcon StockIcon(int moduleId) {
    QStyle* style = QApplication::style();
    if (!style) return QIcon();
    if (moduleId < kFirstPageId) return style->standardIcon(QStyle::SP_DirIcon);
    if (moduleId == kTrackViewerModule) return style->standardIcon(QStyle::SP_ComputerIcon);
    return style->standardIcon(QStyle::SP_FileIcon);
}

}  // namespace

const ModuleRow* FindModuleRow(int moduleId) {
    // The id is tried as an index first, and the stored id is compared because 52 stands out of
    // order. Ids 0 to 45 and 53 to 57 hit at once. Id 46 finds row 52 at index 46, so the search
    // below has to find it at index 47.
    if (moduleId >= 0 && moduleId < kModuleCount && kModules[moduleId].moduleId == moduleId) return &kModules[moduleId];
    for (const ModuleRow& row : kModules)
        if (row.moduleId == moduleId) return &row;
    return nullptr;
}

// The text is loaded again on every call and not kept here, so callers have to ask again after a
// language change.
std::wstring GetModuleName(int moduleId) {
    const ModuleRow* row = FindModuleRow(moduleId);
    return row ? LoadLangString(row->nameId) : std::wstring();
}

QIcon GetAppIcon() {
    // The lambda runs on the first call only; later calls return the same icon, so a file added
    // while the program runs is not picked up.
    static QIcon icon = [] {
        const QString file = plat::QtFromNative(plat::GetProgramDir() + "ico/logstudio.png");
        if (QFileInfo(file).isFile()) return QIcon(file);
        // Drawn once: a blue badge with a white trace, readable at 16 and 32 pixels.
        QIcon drawn;
        for (int size : {16, 32, 48, 64}) {
            QPixmap pm(size, size);
            pm.fill(Qt::transparent);
            QPainter p(&pm);
            p.setRenderHint(QPainter::Antialiasing);
            QLinearGradient g(0, 0, 0, size);
            g.setColorAt(0, QColor(58, 122, 196));
            g.setColorAt(1, QColor(28, 72, 140));
            p.setBrush(g);
            p.setPen(Qt::NoPen);
            // The half-pixel inset keeps the antialiased edge inside the pixmap: at size 16 the
            // badge spans 0.5 to 15.5 with a corner radius of 3.2.
            p.drawRoundedRect(QRectF(0.5, 0.5, size - 1, size - 1), size / 5.0, size / 5.0);
            // The lower bound keeps the trace visible when small: 16 / 12 is about 1.33 and
            // becomes 1.5, while 64 / 12 gives about 5.33.
            QPen pen(Qt::white, std::max(1.5, size / 12.0));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            QPainterPath path;
            const double s = size;
            path.moveTo(s * 0.15, s * 0.62);
            path.lineTo(s * 0.32, s * 0.62);
            path.lineTo(s * 0.42, s * 0.30);
            path.lineTo(s * 0.56, s * 0.74);
            path.lineTo(s * 0.66, s * 0.45);
            path.lineTo(s * 0.85, s * 0.45);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            // The painter has to finish before the pixmap is handed to the icon, as a pixmap
            // should not be shared while it is being painted on.
            p.end();
            drawn.addPixmap(pm);
        }
        return drawn;
    }();
    return icon;
}

std::vector<QIcon> CreateModuleImageList() {
    std::vector<QIcon> icons(kModuleCount);
    const std::string folder = plat::GetProgramDir() + "ico/";
    for (const ModuleRow& row : kModules) {
        const QString file = plat::QtFromNative(folder) + QString::fromWCharArray(row.iconFile);
        QIcon icon;
        if (QFileInfo(file).isFile()) icon = QIcon(file);
        // A file can exist and still hold no readable image; the icon then reports no sizes and is
        // replaced like a missing one.
        if (icon.isNull() || icon.availableSizes().isEmpty()) icon = StockIcon(row.moduleId);
        // Stored by id and not by table position, so the row of 52, at index 46, still lands in
        // slot 52.
        icons[row.moduleId] = icon;
    }
    return icons;
}

#include "trackview/TrackViewDlg.h"

#include "app/kit/CtrlUtility.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/PathEdit.h"
#include "app/kit/UiSeams.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/NumText.h"
#include "platform/QtFileNames.h"
#include "trackview/TrackFigures.h"
#include "trackview/TrackViewTexts.h"
#include "foundation/GpxFileProblem.h"
#include "foundation/LangResource.h"
#include "trackview/WebBrowser2.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QEvent>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace trackview {

namespace {
const wchar_t* const kAppName = L"TrackView";

QString Id(int id) { return QString::number(id); }
QString Text(UINT id) { return QString::fromStdWString(LoadLangString(id)); }
}  // namespace

CTrackViewDlg::CTrackViewDlg(ITrackPage* page, QWidget* parent) : QDialog(parent), page_(page) {
    setObjectName(Id(IDD_TRACKVIEW_DIALOG));
    setWindowTitle(Text(IDS_TV_TITLE));
    QFont f = font();
    f.setPointSize(9);
    setFont(f);
    if (!page_) {
        browser_ = new CWebBrowser2(this);
        page_ = &webPage_;
    }
    BuildControls();
    resize(DialogUnitsToPixels(this, 0, 0, 346, 269).size());

    qobject_cast<QLineEdit*>(Ctrl(IDC_EDIT_WIDTH))->setText(QStringLiteral("4"));
    Ctrl(IDC_BUTTON_BROWSE)->setEnabled(false);
    Ctrl(IDC_BUTTON_STROKE)->setEnabled(false);

    // Stands in for the system-menu entry of the About box.
    auto* about = new QAction(Text(IDS_TV_ABOUT_ITEM), this);
    connect(about, &QAction::triggered, this, &CTrackViewDlg::ShowAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    if (browser_) {
        connect(browser_, &QWebEngineView::loadFinished, this, &CTrackViewDlg::OnDocumentComplete);
        browser_->Navigate(MapPageUrl());
    }
}

CTrackViewDlg::~CTrackViewDlg() = default;

QWidget* CTrackViewDlg::Ctrl(int id) const { return findChild<QWidget*>(Id(id)); }

void CTrackViewDlg::SetText(int id, const std::string& utf8) {
    if (auto* e = qobject_cast<QLineEdit*>(Ctrl(id))) e->setText(QString::fromStdString(utf8));
}

void CTrackViewDlg::BuildControls() {
    auto place = [this](QWidget* w, int id, int x, int y, int cx, int cy) {
        if (id) w->setObjectName(Id(id));
        PlaceCtrl(w, x, y, cx, cy);
        return w;
    };
    auto label = [&](UINT text, int x, int y, int cx, int cy) { place(new QLabel(Text(text), this), 0, x, y, cx, cy); };
    auto readOnly = [&](int id, int x, int y, int cx, int cy) {
        auto* e = new QLineEdit(this);
        e->setReadOnly(true);
        place(e, id, x, y, cx, cy);
    };

    QWidget* map = browser_ ? static_cast<QWidget*>(browser_) : new QWidget(this);
    place(map, IDC_EXPLORER, 7, 7, 332, 176);

    label(IDS_TV_PATH_LABEL, 7, 193, 50, 8);
    readOnly(IDC_EDIT_PATH, 63, 191, 208, 12);
    auto* browse = new QPushButton(Text(IDS_TV_BROWSE), this);
    place(browse, IDC_BUTTON_BROWSE, 282, 189, 50, 14);
    connect(browse, &QPushButton::clicked, this, &CTrackViewDlg::OnBrowse);

    label(IDS_TV_START_LABEL, 7, 209, 35, 8);
    readOnly(IDC_EDIT_START, 42, 208, 92, 12);
    label(IDS_TV_END_LABEL, 7, 226, 35, 8);
    readOnly(IDC_EDIT_END, 42, 225, 92, 12);
    label(IDS_TV_DURATION_LABEL, 7, 243, 34, 8);
    readOnly(IDC_EDIT_DURATION, 42, 243, 60, 12);
    // Room for six digits of kilometres and five of km/h: long recordings and fast
    // tracks must show their figures whole.
    label(IDS_TV_DISTANCE_LABEL, 140, 209, 35, 8);
    readOnly(IDC_EDIT_DISTANCE, 177, 208, 58, 14);
    label(IDS_TV_SPEED_LABEL, 140, 226, 35, 8);
    readOnly(IDC_EDIT_SPEED, 177, 225, 58, 14);

    place(new QGroupBox(Text(IDS_TV_TRACK_GROUP), this), 0, 241, 207, 96, 51);
    label(IDS_TV_WIDTH_LABEL, 246, 223, 22, 8);
    auto* width = new QLineEdit(this);
    width->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), width));
    place(width, IDC_EDIT_WIDTH, 274, 222, 22, 12);
    // Enter in the width applies it, as the button beside it does.
    connect(width, &QLineEdit::returnPressed, this, &CTrackViewDlg::OnApplyStroke);
    label(IDS_TV_COLOUR_LABEL, 246, 237, 22, 8);
    auto* swatch = new QLabel(this);
    swatch->setFrameShape(QFrame::Box);
    swatch->setAutoFillBackground(true);
    swatch->installEventFilter(this);
    place(swatch, IDC_STATIC_COLOR, 274, 236, 24, 12);
    PaintSwatch();
    auto* stroke = new QPushButton(Text(IDS_TV_SET), this);
    place(stroke, IDC_BUTTON_STROKE, 305, 227, 25, 14);
    connect(stroke, &QPushButton::clicked, this, &CTrackViewDlg::OnApplyStroke);

    // No button answers Enter for the whole dialog: Enter in the width box
    // must not open the file dialog.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setAutoDefault(false);

    // Created hidden and disabled, and nothing shows it: the page always
    // hears "hideNodes" after a load.
    auto* nodes = new QCheckBox(Text(IDS_TV_SHOW_POINTS), this);
    place(nodes, IDC_CHECK_NODES, 176, 111, 53, 10);
    nodes->setVisible(false);
    nodes->setEnabled(false);
    connect(nodes, &QCheckBox::clicked, this, &CTrackViewDlg::ApplyNodes);
}

void CTrackViewDlg::OnDocumentComplete(bool ok) {
    if (!ok) return;
    Ctrl(IDC_BUTTON_BROWSE)->setEnabled(true);
    Ctrl(IDC_BUTTON_STROKE)->setEnabled(true);
    if (browser_) webPage_.SetDocument(browser_->GetDocument());
    // Also without a tile source: the page then says that it has no tiles, in the viewer's words.
    page_->CallScript("setTiles", {tileUrl_.toStdString(), Text(IDS_TV_NO_TILES).toStdString()});
}

void CTrackViewDlg::OnBrowse() {
    // Qt's own dialog, which speaks the viewer's language: a desktop's dialog
    // would speak the desktop's.
    // Folders and files named in another page are listed and picked by their bytes.
    plat::InstallQtFileNames();
    QFileDialog files(this, QString(), QString(), Text(IDS_TV_FILE_FILTER));
    files.setOption(QFileDialog::DontUseNativeDialog);
    files.setFileMode(QFileDialog::ExistingFile);
    RunModal(files);
    if (files.result() != QDialog::Accepted || files.selectedFiles().isEmpty()) return;
    LoadTrack(plat::WideFromQt(files.selectedFiles().front()));
}

bool CTrackViewDlg::LoadTrack(const std::wstring& path) {
    CGPXFileReader next;
    // A file without a single timed point has nothing to show: same as a
    // file that is no track, the old figures stay.
    const bool loaded = next.Load(path);
    PlacedTrack track = loaded ? PlacePoints(*next.GetPoints(), *next.GetTimes(), *next.GetSpeeds()) : PlacedTrack{};
    if (track.points.empty()) {
        // Which file, and why.
        std::wstring text = LoadLangString(IDS_TV_LOAD_FAILED) + L"\n" + plat::PathShown(path);
        std::wstring why = DescribeGpxFileProblem(path);
        if (why.empty() && loaded && track.skipped > 0) why = LoadLangString(IDS_TV_NO_PLACED_POINT);
        if (!why.empty()) text += L"\n" + why;
        GetMessageBoxHost().Show(this, kAppName, text, MB_OK | MB_ICONWARNING);
        return false;
    }
    reader_ = std::move(next);

    // A point with no place on the map counts in no figure either.
    ShowPath(qobject_cast<QLineEdit*>(Ctrl(IDC_EDIT_PATH)), path);
    const std::time_t first = ToCalendarTime(track.times.front());
    const std::time_t last = ToCalendarTime(track.times.back());
    SetText(IDC_EDIT_START, FormatCalendarTime(first));
    SetText(IDC_EDIT_END, FormatCalendarTime(last));
    const std::int64_t seconds = static_cast<std::int64_t>(last) - static_cast<std::int64_t>(first);
    SetText(IDC_EDIT_DURATION, FormatDuration(seconds));

    const double km = TrackLengthKm(track.points);
    SetText(IDC_EDIT_DISTANCE, plat::Format("%.3lfkm", km));
    SetText(IDC_EDIT_SPEED, FormatAverageSpeed(km, seconds));

    page_->CallScript("clear");
    for (size_t i = 0; i < track.points.size(); ++i)
        page_->CallScript("add", PointArguments(track.points[i], track.times[i], track.speeds[i]));
    page_->CallScript("center");
    ApplyNodes();
    if (track.skipped > 0)
        GetMessageBoxHost().Show(this, kAppName,
                                 FillPlaceholders(LoadLangString(IDS_TV_POINTS_SKIPPED), {std::to_wstring(track.skipped)}),
                                 MB_OK | MB_ICONINFORMATION);
    return true;
}

void CTrackViewDlg::ApplyNodes() {
    auto* nodes = qobject_cast<QCheckBox*>(Ctrl(IDC_CHECK_NODES));
    page_->CallScript(nodes && nodes->isChecked() ? "showNodes" : "hideNodes");
}

void CTrackViewDlg::OnChooseColour() {
    QColorDialog colours(stroke_, this);
    colours.setOption(QColorDialog::DontUseNativeDialog);  // as the file dialog
    RunModal(colours);
    if (colours.result() == QDialog::Accepted && colours.selectedColor().isValid())
        SetStrokeColour(colours.selectedColor());
}

void CTrackViewDlg::SetStrokeColour(const QColor& colour) {
    stroke_ = colour;
    PaintSwatch();
}

void CTrackViewDlg::PaintSwatch() {
    QWidget* swatch = Ctrl(IDC_STATIC_COLOR);
    if (!swatch) return;
    QPalette pal = swatch->palette();
    pal.setColor(QPalette::Window, stroke_);
    swatch->setPalette(pal);
    swatch->update();
}

void CTrackViewDlg::OnApplyStroke() {
    // A width the page would not draw is refused here, with a word, not dropped.
    if (!CheckWidth()) return;
    const std::string colour = StrokeColourText(stroke_.red(), stroke_.green(), stroke_.blue());
    const QString width = qobject_cast<QLineEdit*>(Ctrl(IDC_EDIT_WIDTH))->text();
    page_->CallScript("setStroke", colour, width.toStdString());
}

bool CTrackViewDlg::CheckWidth() {
    auto* width = qobject_cast<QLineEdit*>(Ctrl(IDC_EDIT_WIDTH));
    bool ok = false;
    const int value = width->text().toInt(&ok);
    if (ok && value >= 1 && value <= 100) return true;
    GetMessageBoxHost().Show(this, kAppName, LoadLangString(IDS_TV_WIDTH_RANGE), MB_OK | MB_ICONWARNING);
    width->setFocus();
    width->selectAll();
    return false;
}

bool CTrackViewDlg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Ctrl(IDC_STATIC_COLOR) && event->type() == QEvent::MouseButtonRelease) {
        OnChooseColour();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CTrackViewDlg::accept() {
    // The dialog's data exchange always checked the width first.
    if (!CheckWidth()) return;
    QDialog::accept();
}

void CTrackViewDlg::ShowAbout() {
    GetMessageBoxHost().Show(this, LoadLangString(IDS_TV_ABOUT_TITLE), LoadLangString(IDS_TV_ABOUT_TEXT),
                             MB_OK | MB_ICONINFORMATION);
}

}  // namespace trackview

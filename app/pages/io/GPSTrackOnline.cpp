#include "app/pages/io/GPSTrackOnline.h"

#include "foundation/GPSFileReaderMgr.h"
#include "foundation/GpxFileProblem.h"
#include "foundation/LangResource.h"
#include "app/shell/settings/GenGlobal.h"
#include "foundation/Utility.h"
#include "app/kit/KitMessages.h"
#include "app/kit/MessageBoxHost.h"
#include "app/kit/PathEdit.h"
#include "app/kit/UiSeams.h"
#include "app/pages/io/DialogGPXFileSelection.h"
#include "app/pages/io/GPSTrackOnlineIds.h"
#include "app/pages/logic/AlarmRules.h"
#include "platform/PathText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CGPSTrackOnline::CGPSTrackOnline(QWidget* parent) : CFormPage(IDD_GPS_TRACK_PAGE, IDD_GPS_TRACK_TEMPLATE, parent) {
    auto* layout = new QVBoxLayout(this);
    auto* title = AddCtrl<QLabel>(IDC_TRACK_TITLE);
    title->setText(QStringLiteral("GPS TRACK ONLINE"));
    layout->addWidget(title);

    auto* grid = new QGridLayout;
    grid->addWidget(AddCtrl<QLabel>(IDC_TRACK_FOLDER_LABEL), 0, 0);
    auto* folder = AddCtrl<QLineEdit>(IDC_TRACK_FOLDER);
    folder->setReadOnly(true);
    grid->addWidget(folder, 0, 1);
    grid->addWidget(AddCtrl<QPushButton>(IDC_TRACK_BROWSE), 0, 2);
    const std::pair<int, int> times[] = {{IDC_TRACK_START_LABEL, IDC_TRACK_START},
                                         {IDC_TRACK_END_LABEL, IDC_TRACK_END},
                                         {IDC_TRACK_SPAN_LABEL, IDC_TRACK_SPAN}};
    for (int r = 0; r < 3; ++r) {
        grid->addWidget(AddCtrl<QLabel>(times[r].first), r + 1, 0);
        auto* edit = AddCtrl<QLineEdit>(times[r].second);
        edit->setReadOnly(true);
        grid->addWidget(edit, r + 1, 1);
    }
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);

    auto* view = new QHBoxLayout;
    for (int id : {IDC_TRACK_RESTORE, IDC_TRACK_ZOOM_OUT, IDC_TRACK_ZOOM_IN}) view->addWidget(AddCtrl<QPushButton>(id));
    view->addWidget(AddCtrl<QCheckBox>(IDC_TRACK_POINTS));
    view->addStretch(1);
    layout->addLayout(view);
    auto* hint = AddCtrl<QLabel>(IDC_TRACK_HINT);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    layout->addStretch(1);

    const std::pair<int, UINT> texts[] = {
        {IDC_TRACK_FOLDER_LABEL, 620}, {IDC_TRACK_BROWSE, 621},   {IDC_TRACK_START_LABEL, 622},
        {IDC_TRACK_END_LABEL, 623},    {IDC_TRACK_SPAN_LABEL, 624}, {IDC_TRACK_RESTORE, 625},
        {IDC_TRACK_ZOOM_OUT, 626},     {IDC_TRACK_ZOOM_IN, 627},   {IDC_TRACK_POINTS, 628},
        {IDC_TRACK_HINT, IDS_TRACK_HINT},
    };
    for (const auto& [id, text] : texts) BindText(id, text);
    connect(Ctrl<QPushButton>(IDC_TRACK_BROWSE), &QPushButton::clicked, this, [this] { LoadTrack(); });
}

void CGPSTrackOnline::LoadTrack() {
    const std::wstring folder =
        GetFilePicker().BrowseForFolder(LoadLangString(IDS_TRACK_PICK_FOLDER), m_folder, this);
    if (folder.empty()) return;
    m_folder = folder;
    std::vector<std::wstring> files;
    if (!ListFilesByExt(files, m_folder, L"gpx")) {
        ShowPlainMessageById(this, IDS_TRACK_NO_FILES);
        return;
    }
    CDialogGPXFileSelection dlg(files, this);
    if (dlg.DoModal() != IDOK) return;
    // The folder shown is the one whose figures are shown: it changes with
    // them, once its files are loaded, and not while the earlier figures stay.
    ShowPath(Ctrl<QLineEdit>(IDC_TRACK_FOLDER), m_folder);

    m_points.clear();
    m_times.clear();
    m_speeds.clear();
    m_total = 0;
    std::vector<std::wstring> leftOut;
    for (const std::wstring& path : dlg.Chosen()) {
        IGPSFileReader* reader = CGPSFileReaderMgr::GetInstance()->GetReader(path);
        // A file that gives no timed point (cut by a power loss, gone, no
        // track) counts in nothing shown: the others still count, and the
        // user learns which files are missing from the times.
        if (!reader || reader->GetPointCount() <= 0) {
            leftOut.push_back(path);
            continue;
        }
        const auto* points = reader->GetPoints();
        const auto* times = reader->GetTimes();
        const auto* speeds = reader->GetSpeeds();
        m_points.insert(m_points.end(), points->begin(), points->end());
        m_times.insert(m_times.end(), times->begin(), times->end());
        m_speeds.insert(m_speeds.end(), speeds->begin(), speeds->end());
        m_total += reader->GetPointCount();
    }
    ShowSummary();
    if (!leftOut.empty()) ShowPlainMessage(this, LeftOutText(leftOut), MB_ICONWARNING);
}

void CGPSTrackOnline::ShowSummary() {
    // Nothing that counts (every file cut, or none ticked) shows no times:
    // the earlier folder's figures beside this folder's name would read as its own.
    const TrackSummary summary = m_total > 0 ? SummariseTrack(m_times) : TrackSummary{};
    Ctrl<QLineEdit>(IDC_TRACK_START)->setText(summary.any ? QString::fromStdWString(summary.start) : QString());
    Ctrl<QLineEdit>(IDC_TRACK_END)->setText(summary.any ? QString::fromStdWString(summary.end) : QString());
    Ctrl<QLineEdit>(IDC_TRACK_SPAN)->setText(summary.any ? QString::fromStdWString(summary.duration) : QString());
}

std::wstring CGPSTrackOnline::LeftOutText(const std::vector<std::wstring>& paths) {
    // The files are of the folder shown above: their names say which. A
    // folder of many keeps the box within the screen.
    constexpr std::size_t kListed = 10;
    std::wstring text = LoadLangString(IDS_TRACK_FILES_LEFT_OUT);
    for (std::size_t i = 0; i < paths.size() && i < kListed; ++i) {
        const std::wstring name = plat::PathShown(paths[i].substr(paths[i].rfind(L'/') + 1));
        // A file mended between its load and now has no fault left to tell:
        // it is named alone.
        const std::wstring why = DescribeGpxFileProblem(paths[i]);
        text += L"\n" + (why.empty() ? name : FillPlaceholders(LoadLangString(IDS_TRACK_LEFT_OUT_LINE), {name, why}));
    }
    if (paths.size() > kListed)
        text += L"\n" + FillPlaceholders(LoadLangString(IDS_TRACK_MORE_LEFT_OUT), {std::to_wstring(paths.size() - kListed)});
    return text;
}

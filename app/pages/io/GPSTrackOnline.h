#pragma once
// Page 28: the GPS track a logger recorded, gathered from the GPX files of a
// folder that the user picks, chooses and orders; the page shows the time of
// the first and the last point and the time between them, and names the
// chosen files that count in none of these. It holds no device configuration.
#include "foundation/GPXFileReader.h"
#include "app/kit/FormPage.h"

#include <string>
#include <vector>

class CGPSTrackOnline : public CFormPage {
    Q_OBJECT
public:
    explicit CGPSTrackOnline(QWidget* parent = nullptr);

    void LoadConfig() override {}
    void SaveConfig() override {}

    const std::wstring& Folder() const { return m_folder; }
    const std::vector<SYSTEMTIME>& Times() const { return m_times; }
    int PointTotal() const { return m_total; }

private:
    void LoadTrack();
    // The first and last time and the time between, of what was loaded.
    void ShowSummary();
    // The chosen files that count in no time shown, each with why.
    static std::wstring LeftOutText(const std::vector<std::wstring>& paths);

    std::wstring m_folder;
    std::vector<GpsTrackPoint> m_points;
    std::vector<SYSTEMTIME> m_times;
    std::vector<double> m_speeds;
    int m_total = 0;
};

#pragma once
// The viewer's main dialog: picks a GPX file, shows its times, duration,
// length and average speed, and draws the track on the map page.
#include "foundation/GPXFileReader.h"
#include "trackview/WebPage.h"

#include <QColor>
#include <QDialog>

#include <memory>
#include <string>

class QLineEdit;
class QPushButton;
class QLabel;
class QCheckBox;

namespace trackview {

class CWebBrowser2;

// Control ids of the dialog (object names of the controls).
enum : int {
    IDD_TRACKVIEW_DIALOG = 102,
    IDC_EXPLORER = 1000,
    IDC_EDIT_PATH = 1001,
    IDC_BUTTON_BROWSE = 1002,
    IDC_EDIT_START = 1003,
    IDC_EDIT_END = 1004,
    IDC_EDIT_DURATION = 1005,
    IDC_CHECK_NODES = 1006,
    IDC_STATIC_COLOR = 1008,
    IDC_EDIT_WIDTH = 1009,
    IDC_BUTTON_STROKE = 1011,
    IDC_EDIT_DISTANCE = 1012,
    IDC_EDIT_SPEED = 1013,
};

class CTrackViewDlg : public QDialog {
    Q_OBJECT
public:
    // With no page given the dialog makes its browser control and drives the
    // real map page; tests pass a page of their own and get no browser.
    explicit CTrackViewDlg(ITrackPage* page = nullptr, QWidget* parent = nullptr);
    ~CTrackViewDlg() override;

    // Loads a track and shows it; false (after the failure message) when the
    // file is no GPX track, and then nothing shown changes.
    bool LoadTrack(const std::wstring& path);
    // The browser finished loading the page: the buttons become usable.
    void OnDocumentComplete(bool ok);
    // The colour chosen in the colour dialog; the page learns it on "设置".
    void SetStrokeColour(const QColor& colour);
    QColor StrokeColour() const { return stroke_; }
    // Sends colour and width to the page; a width outside 1 to 100 is refused with a message.
    void OnApplyStroke();
    // Map tiles the page shows under the track; empty for none.
    void SetTileUrl(const QString& url) { tileUrl_ = url; }
    CWebBrowser2* Browser() const { return browser_; }
    // Shows the dialog's About box.
    void ShowAbout();

public slots:
    void accept() override;

private:
    void BuildControls();
    void OnBrowse();
    void OnChooseColour();
    void ApplyNodes();
    // True for a whole width from 1 to 100; otherwise says so and selects the field.
    bool CheckWidth();
    void PaintSwatch();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QWidget* Ctrl(int id) const;
    void SetText(int id, const std::string& utf8);

    CWebBrowser2* browser_ = nullptr;
    CWebPage webPage_;
    ITrackPage* page_ = nullptr;
    CGPXFileReader reader_;
    QColor stroke_{0x00, 0xFF, 0x00};
    QString tileUrl_;
};

}  // namespace trackview

#pragma once
// One storage share as a child window on its owner page's tab: a whole
// percentage typed into an edit or set with a slider. The CAN kind carries an
// on flag set by the owner (a share that is off counts as 0), the Ethernet kind
// an on flag that enables its controls plus an Enable box, a record-file
// format and a capture filter, the video kind an Enable box (its on state) and
// a source address. The dialog never touches the configuration: the owner
// reads and writes the share and hears of every change through ShareChanged.
//   auto* can = new CDialogStorageUseCAN(tab);
//   can->SetIndex(i);
//   connect(can, &CStorageShareDlg::ShareChanged, page, &Page::UpdateTotal);
//   can->Create();  can->SetOn(true);  can->Refresh();  can->SetShare(20);
#include "app/config/CANFDCfg.h"
#include "app/config/StorageShares.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/FieldTable.h"

#include <functional>
#include <map>
#include <string>

class CCtrlHost;
class CRangeNumber;
class CTabHost;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QSlider;

// Keeps a share edit and its slider in step: a change of the edit's text
// moves the slider and calls changed; a move of the slider by the user writes
// its position into the edit. The edit takes 0..100 (a larger number typed
// becomes 100, and a message says so); the slider never writes on its own, so
// a share of 0 stays 0.
void LinkShareEditSlider(CRangeNumber* edit, QSlider* slider, std::function<void()> changed);
// A page's save: when its total box does not read 100, scale runs (the page
// then shows the shares it saves) and a message tells the user so.
void ScaleSharesBeforeSave(QLineEdit* total, const std::function<void()>& scale);
// Every share edit of the page as a number row for the page checks: the shares
// are loaded and saved by hand, through the share model, not by a table.
std::vector<FieldInfo> ShareNumberRows(const QWidget* page);

// A single-share row of a page: an optional check box that shows the row's on
// state, the share edit, the slider and a "%" label, in one row of a grid.
struct ShareRowCtrls {
    QCheckBox* check = nullptr;
    CRangeNumber* edit = nullptr;
    QSlider* slider = nullptr;
    QLabel* percent = nullptr;
    int Value() const;
    void SetValue(int percent);
    // The box shows the state; edit and slider are enabled by it.
    void ShowOn(bool on);
    void SetVisible(bool visible);
};
// Adds the row's controls at grid columns 0..3 (box or label, edit, "%", slider).
// percentId: the id of the "%" label where it has one.
ShareRowCtrls AddShareRow(CCtrlHost& host, QGridLayout* grid, int row, int checkId, int editId, int sliderId,
                          std::function<void()> changed, int percentId = 0);

class CStorageShareDlg : public CBaseDlg {
    Q_OBJECT
public:
    enum class Kind { Can, Eth, Video };
    CStorageShareDlg(Kind kind, QWidget* parent);

    Kind ShareKind() const { return m_kind; }
    void SetIndex(int index) { m_index = index; }
    int Index() const { return m_index; }
    // Builds the controls as a child window of the parent.
    void Create();

    void SetShare(int percent);
    // The number in the edit (0 when it holds none); 0 when onlyIfOn is set
    // and the share is off (CAN: its on flag, video: its Enable box).
    int GetShare(bool onlyIfOn) const;

    // CAN and Ethernet kinds: the on flag, shown by Refresh.
    void SetOnFlag(bool on) { m_on = on; }
    bool OnFlag() const { return m_on; }
    // CAN: the box shows the flag, edit and slider follow it. Ethernet: every
    // control enabled by the flag and the Enable box checked as it.
    void Refresh();
    // The CAN kind used for a UART share hides its box.
    void HideCheck();

    // Ethernet and video: the Enable box.
    bool IsEnabledBox() const;
    void SetEnabledBox(bool checked);
    // Video: edit, slider and source together.
    void EnableVideoCtrls(bool enable);
    // Ethernet: "PCAP" only for exactly that text, else "BLF".
    void SetFormat(const std::string& format);
    std::string GetFormat() const;

    // The plain rows of a video share (its source address) and of an
    // Ethernet share (its capture filter); the keys hold the channel number.
    static const CFieldTable<CANFDVideoCfg>& VideoFields();
    static const CFieldTable<CANFDEthStorageCfg>& EthFields();

signals:
    // The share's value or (video) its Enable box changed.
    void ShareChanged();

protected:
    void BuildDialog() override;

private:
    int EditId() const;
    int SliderId() const;

    Kind m_kind;
    int m_index = 0;
    bool m_on = false;
    ShareRowCtrls m_row;  // box, share edit, "%" and slider
};

class CDialogStorageUseCAN : public CStorageShareDlg {
    Q_OBJECT
public:
    explicit CDialogStorageUseCAN(QWidget* parent = nullptr) : CStorageShareDlg(Kind::Can, parent) {}
};

class CDialogStorageUseEth : public CStorageShareDlg {
    Q_OBJECT
public:
    explicit CDialogStorageUseEth(QWidget* parent = nullptr) : CStorageShareDlg(Kind::Eth, parent) {}
};

class CDialogStorageUseVideo : public CStorageShareDlg {
    Q_OBJECT
public:
    explicit CDialogStorageUseVideo(QWidget* parent = nullptr) : CStorageShareDlg(Kind::Video, parent) {}
};

// A tab host of count share dialogs of one kind (id under parent), captioned
// prefix + index; each dialog's change calls changed.
CTabHost* AddShareTabs(CCtrlHost& host, int id, QWidget* parent, int count, CStorageShareDlg::Kind kind,
                       const QString& prefix, std::function<void()> changed);

// The widgets of a page's shares beside the share model: Pull reads what the
// user typed (and the Enable boxes of video and Ethernet shares) into the
// model, Push shows the model's values and on states. While Push runs,
// Pushing() is true, so that the pages' change handlers wait for it to end.
class CShareBoard {
public:
    CStorageShareModel& Model() { return m_model; }
    const CStorageShareModel& Model() const { return m_model; }
    void SetModel(CStorageShareModel model) { m_model = std::move(model); }

    void AddDialog(StorageKind kind, int index, CStorageShareDlg* dlg) { m_dialogs[{kind, index}] = dlg; }
    // showsOn: the row's box and enabled state follow the share's on state.
    void AddRow(StorageKind kind, int index, ShareRowCtrls row, bool showsOn = true) {
        m_rows[{kind, index}] = {row, showsOn};
    }
    void Pull();
    void Push();
    bool Pushing() const { return m_pushing; }

    // Pull, then the model's operation, then Push.
    void ScaleTo100();
    void ApplyDefaults();
    // False when the model has no share for the source (nothing changes).
    bool OnSourceEvent(int kind, int index, bool on);
    int Total();

private:
    using Key = std::pair<int, int>;
    struct Row {
        ShareRowCtrls ctrls;
        bool showsOn = true;
    };
    CStorageShareModel m_model;
    std::map<Key, CStorageShareDlg*> m_dialogs;
    std::map<Key, Row> m_rows;
    bool m_pushing = false;
};

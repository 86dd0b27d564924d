#pragma once
// What the conversion page's tests share: a conversion manager that answers
// from a script, and the page opened through the harness with it.
#include "app/shell/navigation/PageManager.h"
#include "app/convert/ui/DataConverter.h"
#include "app/convert/ui/DataConverterIds.h"
#include "testkit/QtTestApp.h"
#include "testkit/fakes/CallGate.h"
#include "testkit/pages/PageHarness.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace convui {

constexpr int kModel = 0;  // a model whose page list holds the conversion page

class FakeXport : public IFrameXport {
public:
    bool initOk = true;
    int code = 0;
    // Closed by a test, they hold Start (until Stop opens it) and ScanFiles.
    testkit::CallGate startGate;
    testkit::CallGate scanGate;
    std::function<void(IOnTransDataListener*)> work;  // runs inside Start on the worker
    std::function<void(IOnTransDataListener*)> afterStop;  // runs inside Start once Stop opened the gate
    std::vector<SourceFileInfo> files;  // what a scan finds
    std::atomic<int> inits{0}, starts{0}, stops{0}, scans{0};
    FrameXportParams lastParams;  // of the last Init

    bool Init(const FrameXportParams* p) override {
        ++inits;
        lastParams = *p;
        return initOk;
    }
    std::int32_t Start() override {
        ++starts;
        if (work) work(listener_);
        startGate.Pass();
        if (afterStop) afterStop(listener_);
        return code;
    }
    void Stop() override {
        ++stops;
        startGate.Open();
    }
    void Release() override {}
    bool IsRunning() override { return starts > 0; }
    void Reserved(void*) override {}
    void SetListener(IOnTransDataListener* l) override { listener_ = l; }
    void ScanFiles(const std::wstring&, std::vector<SourceFileInfo>** out, std::int32_t) override {
        scanGate.Pass();
        ++scans;
        found_ = files;
        *out = &found_;
    }
    void ReloadSettings(std::int32_t) override {}
    std::vector<std::wstring> issues;  // what the run met
    void GetIssues(std::vector<std::wstring>* out) override { *out = issues; }

private:
    IOnTransDataListener* listener_ = nullptr;
    std::vector<SourceFileInfo> found_;
};

// Types the text into the edit as a user would, then leaves the edit.
inline void TypeInto(QLineEdit* edit, const QString& text) {
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &in);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

// The page, opened through the harness with a scripted manager and codec.
// Register before open: the harness registers the page groups only.
struct ConvPage {
    explicit ConvPage(std::shared_ptr<ISigCodecApi> codec = {}, FrameXportFactory factory = {})
        : h(kModel) {
        if (!factory) factory = [this](std::string*) -> IFrameXport* { return &fake; };
        RegisterPageFactory(IDD_DATACONVERTER_PAGE, [factory, codec](QWidget* parent) {
            return new CDataConverter(parent, factory, codec);
        });
    }
    ~ConvPage() { RegisterPageFactory(IDD_DATACONVERTER_PAGE, nullptr); }

    CDataConverter& Open() {
        page = &h.OpenAs<CDataConverter>(IDD_DATACONVERTER_PAGE);
        WaitIdle();
        return *page;
    }
    bool WaitIdle() {
        return testkit::WaitUntilQt([&] { return page->State().IsIdle(); });
    }
    // Start, with the run held inside the manager's Start until Stop.
    void StartHeld() {
        fake.startGate.Close();
        h.Click(IDC_CONV_START);
        EXPECT_TRUE(fake.startGate.WaitHeld());
    }
    // The source folder typed and refreshed, then the scan's end.
    void Scan(const std::wstring& folder) {
        TypeInto(page->General()->Ctrl<QLineEdit>(IDC_GEN_SRC), QString::fromStdWString(folder));
        page->General()->Ctrl<QAbstractButton>(IDC_GEN_REFRESH)->click();
        EXPECT_TRUE(WaitIdle());
    }

    FakeXport fake;  // outlives the page
    testkit::PageHarness h;
    CDataConverter* page = nullptr;
};

}  // namespace convui

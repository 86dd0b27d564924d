// Texts of a configuration document on the road a user takes: a file opened,
// a page shown, a value typed, the file saved and written to the device, in
// both families (the file-transfer page serves both). One reading per
// document: a file with UTF-8's byte-order mark, or whose texts UTF-8 reads
// better than the legacy code page, shows them as UTF-8, any other in the
// legacy code page (a doubt said when it is opened); the bytes saved stay the
// file's, the mark with them, and what the user types is written in the
// document's reading, or refused with a word beside the field where the
// document cannot hold it. The device gets no mark. An INI value ends at an
// '=' as the device reads it: a file holding one is named when it loads (a
// password masked), and the INI pages refuse '=' where it is typed.
#include "app/config/DeviceCfgMgr.h"
#include "app/config/IniDocument.h"
#include "app/config/UnreadLinesText.h"
#include "app/pages/network/FileTransferConfigIds.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "testkit/ForeignTexts.h"
#include "testkit/pages/PageHarness.h"
#include "testkit/pages/VariedDocument.h"

#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int kKe2 = 12;   // an INI logger with the file-transfer page
constexpr int kPb2 = 15;   // a CAN FD logger
constexpr char kMark[] = "\xEF\xBB\xBF";

// The word beside an edit that says what it did not take, once it has refused something.
const QLabel* WordBeside(const QLineEdit* edit) {
    return edit->parentWidget() ? edit->parentWidget()->findChild<QLabel*>("refusedWord", Qt::FindDirectChildrenOnly)
                                : nullptr;
}

// The key a row of the open page saves to.
std::string KeyOfRow(testkit::PageHarness& h, int ctrlId) {
    for (const FieldInfo& f : h.Page().BoundFields())
        if (f.ctrlId == ctrlId) return f.key;
    return {};
}

// The page's defaults with the row's key holding `bytes`, behind a mark when asked.
std::string DocumentWith(testkit::PageHarness& h, int ctrlId, const std::string& bytes, bool mark) {
    std::vector<FieldInfo> rows;
    for (const FieldInfo& f : h.Page().BoundFields())
        if (f.ctrlId == ctrlId) rows.push_back(f);
    const std::string text = testkit::WithTexts(h.LoadedDocument(), rows, std::vector<std::string>{bytes}, 0).bytes;
    return mark ? kMark + text : text;
}

// A document's value at the key, its mark left aside.
std::string ValueAt(const std::string& document, const std::string& key) {
    const bool marked = document.rfind(kMark, 0) == 0;
    const auto& flat = testkit::FlattenedDocument(marked ? document.substr(3) : document);
    const auto at = flat.find(key);
    if (at == flat.end()) return "(none)";
    // A JSON text as its bytes, without its quotes.
    const std::string& v = at->second;
    return v.size() >= 2 && v.front() == '"' && v.back() == '"' ? v.substr(1, v.size() - 2) : v;
}

TEST(DocumentTextRoad, TextsShowAsTheDocumentReadsThemAndKeepTheirBytes) {
    const std::wstring folder = L"/\u4e0a\u4f20/\u8bb0\u5f55";  // /上传/记录
    const std::wstring typed = L"/\u65b0/\u76ee\u5f55";         // /新/目录
    struct Form {
        const char* name;
        bool utf8;
        bool mark;
    };
    const Form forms[] = {{"the legacy code page", false, false}, {"UTF-8", true, false}, {"UTF-8 with a mark", true, true}};
    for (int model : {kKe2, kPb2}) {
        for (const Form& form : forms) {
            SCOPED_TRACE("model " + std::to_string(model) + ", " + form.name);
            testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
            h.Open(IDD_FILE_TRANSFER_PAGE);
            const std::string key = KeyOfRow(h, IDC_FT_PATH);
            ASSERT_FALSE(key.empty());
            auto bytesOf = [&form](const std::wstring& text) {
                return form.utf8 ? plat::WideToUtf8(text) : plat::WideToLegacy(text);
            };
            h.LoadDocument(DocumentWith(h, IDC_FT_PATH, bytesOf(folder), form.mark));
            h.Load();
            EXPECT_EQ(h.Ctrl<QLineEdit>(IDC_FT_PATH)->text(), QString::fromStdWString(folder));

            std::string saved = h.SavedDocument();
            EXPECT_EQ(saved.rfind(kMark, 0) == 0, form.mark) << "the mark is not kept as the file had it";
            EXPECT_EQ(testkit::EscapedBytes(ValueAt(saved, key)), testkit::EscapedBytes(bytesOf(folder)));

            h.Type(IDC_FT_PATH, QString::fromStdWString(typed));
            saved = h.SavedDocument();
            EXPECT_EQ(saved.rfind(kMark, 0) == 0, form.mark);
            EXPECT_EQ(testkit::EscapedBytes(ValueAt(saved, key)), testkit::EscapedBytes(bytesOf(typed)))
                << "what is typed is not written in the document's reading";

            h.Devices().writtenImages.clear();
            EXPECT_EQ(h.Cfg().DownloadToDevice(0), 1);
            ASSERT_EQ(h.Devices().writtenImages.size(), 1u);
            const std::string& image = h.Devices().writtenImages.back();
            EXPECT_NE(image.rfind(kMark, 0), 0u) << "the device got the mark";
            EXPECT_NE(image.find(bytesOf(typed)), std::string::npos);
            // Nor does the pre-configuration written for one.
            const std::string exported = h.Folder() + "/exported";
            ASSERT_TRUE(h.Cfg().ExportDeviceFile(PathFromNative(exported)));
            EXPECT_NE(testkit::ReadFile(exported).rfind(kMark, 0), 0u) << "the exported file has the mark";
        }
    }
}

// "http://host/a?b=c" in a plain INI text is read as the device reads it,
// up to its '=', and the load says so with the value then held; the file
// transfer page of an INI logger refuses '=' in the path and the password,
// while a CAN FD document holds it.
TEST(DocumentTextRoad, AnIniValueEndsAtItsEqualsSignAndTheIniPagesRefuseIt) {
    {
        testkit::PageHarness h(kKe2, testkit::Registry::ItsModelOnly);
        h.Open(IDD_FILE_TRANSFER_PAGE);
        const std::string key = KeyOfRow(h, IDC_FT_PATH);
        h.LoadDocument(DocumentWith(h, IDC_FT_PATH, "/upload/run=7/", false));
        const std::vector<IniUnreadLine> told = h.Cfg().UnreadLines();
        const std::wstring section(key.begin(), key.begin() + static_cast<long>(key.find('/')));
        const std::wstring name(key.begin() + static_cast<long>(key.find('/')) + 1, key.end());
        const auto line = std::find_if(told.begin(), told.end(), [&](const IniUnreadLine& u) {
            return u.section == section && u.key == name;
        });
        if (line == told.end()) {
            ADD_FAILURE() << "the load names nothing";
        } else {
            EXPECT_EQ(line->found, L"/upload/run=7/");
            EXPECT_EQ(line->held.value_or(L"(none)"), L"/upload/run");
        }

        h.Load();
        h.Type(IDC_FT_PATH, "/upload/run=7/");
        h.Type(IDC_FT_PASSWORD, "pa=ss");
        const std::string saved = h.SavedDocument();
        EXPECT_EQ(ValueAt(saved, key), "/upload/run7/");
        EXPECT_EQ(ValueAt(saved, KeyOfRow(h, IDC_FT_PASSWORD)), "pass");
        // Each refusal is said beside its field; behind the mask without the character.
        for (int id : {IDC_FT_PATH, IDC_FT_PASSWORD}) {
            const QLabel* word = WordBeside(h.Ctrl<QLineEdit>(id));
            ASSERT_NE(word, nullptr) << "no word beside field " << id;
            EXPECT_FALSE(word->isHidden()) << id;
            EXPECT_EQ(word->text().contains('='), id == IDC_FT_PATH) << word->text().toStdString();
        }
    }
    {
        // A password holding '=' is named at load, but not shown.
        testkit::PageHarness h(kKe2, testkit::Registry::ItsModelOnly);
        h.Open(IDD_FILE_TRANSFER_PAGE);
        h.LoadDocument(DocumentWith(h, IDC_FT_PASSWORD, "qx=zw", false));
        const std::vector<IniUnreadLine> told = h.Cfg().UnreadLines();
        const std::wstring box = UnreadFileText(L"/cfg.dtu", told, h.Cfg().DocumentForm().reading);
        EXPECT_NE(box.find(L"UPasswd"), std::wstring::npos) << plat::WideToUtf8(box);
        EXPECT_EQ(box.find(L"qx"), std::wstring::npos) << plat::WideToUtf8(box);
        EXPECT_EQ(box.find(L"zw"), std::wstring::npos) << plat::WideToUtf8(box);
    }
    {
        testkit::PageHarness h(kPb2, testkit::Registry::ItsModelOnly);
        h.Open(IDD_FILE_TRANSFER_PAGE);
        h.Type(IDC_FT_PATH, "/upload/run=7/");
        h.Type(IDC_FT_PASSWORD, "pa=ss");
        const std::string saved = h.SavedDocument();
        EXPECT_EQ(ValueAt(saved, KeyOfRow(h, IDC_FT_PATH)), "/upload/run=7/");
        EXPECT_EQ(ValueAt(saved, KeyOfRow(h, IDC_FT_PASSWORD)), "pa=ss");
    }
}

// Chinese typed into a factory document (all ASCII, so in the legacy code page, as the devices
// read it) comes back as typed when the saved file is opened again: also 状态, whose GBK bytes are
// the UTF-8 of "״̬". A character the document cannot hold is refused where it is typed, with a
// word beside the field, in both families.
TEST(DocumentTextRoad, TypedTextComesBackAsTypedOrIsRefusedWithAWord) {
    for (int model : {kKe2, kPb2}) {
        SCOPED_TRACE("model " + std::to_string(model));
        testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
        h.Open(IDD_FILE_TRANSFER_PAGE);
        for (const std::wstring typed : {L"/状态", L"/目录", L"/记录/状态", L"/Kühler"}) {
            h.Type(IDC_FT_PATH, QString::fromStdWString(typed));
            const std::string saved = h.SavedDocument();
            EXPECT_EQ(testkit::EscapedBytes(ValueAt(saved, KeyOfRow(h, IDC_FT_PATH))),
                      testkit::EscapedBytes(plat::WideToLegacy(typed)));
            h.LoadDocument(saved);
            h.Load();
            EXPECT_EQ(h.Ctrl<QLineEdit>(IDC_FT_PATH)->text().toStdString(), plat::WideToUtf8(typed))
                << "the saved file opened again shows another text";
        }
        h.Type(IDC_FT_PATH, QString::fromStdWString(L"/Messdaten/Größe_Ø"));
        const QLabel* word = WordBeside(h.Ctrl<QLineEdit>(IDC_FT_PATH));
        ASSERT_NE(word, nullptr) << "the refusal is not said";
        EXPECT_FALSE(word->isHidden());
        for (const wchar_t c : {L'ö', L'ß', L'Ø'})
            EXPECT_TRUE(word->text().contains(QChar(c))) << word->text().toStdString();
        EXPECT_EQ(h.Ctrl<QLineEdit>(IDC_FT_PATH)->text().toStdString(), "/Messdaten/Gre_");
        // A load sets the field anew: the word goes.
        h.Load();
        EXPECT_TRUE(word->isHidden());
    }
}

// A file whose texts read alike in the legacy page and in UTF-8 (é alone is the GBK bytes of 茅)
// keeps the legacy page, as the devices read it, and says so when it is opened.
TEST(DocumentTextRoad, AReadingInDoubtIsNamedWhenTheFileIsOpened) {
    testkit::PageHarness h(kKe2, testkit::Registry::ItsModelOnly);
    h.Open(IDD_FILE_TRANSFER_PAGE);
    h.LoadDocument(DocumentWith(h, IDC_FT_PATH, "/\xC3\xA9", false));
    const plat::TextForm form = h.Cfg().DocumentForm();
    EXPECT_EQ(form.reading, plat::TextReading::Legacy);
    EXPECT_EQ(form.doubt, plat::TextDoubt::ReadsBothWays);
    const std::wstring box = UnreadFileText(L"/cfg.dtu", h.Cfg().UnreadLines(), form);
    EXPECT_NE(box.find(L"GBK"), std::wstring::npos) << plat::WideToUtf8(box);
    EXPECT_NE(box.find(L"UTF-8"), std::wstring::npos) << plat::WideToUtf8(box);
}

// Common GB2312 characters alone and in two-character names (a sample spread over the 3,755;
// TextReading.ChineseWrittenIntoAFactoryDocumentReadsBackAsWritten holds every one to the same
// reading) and European names, typed into a page of each family with a factory document (the
// legacy page) and with a UTF-8 one: the saved file opened again shows each as typed, or the
// page refused what its document cannot hold, with a word.
TEST(DocumentTextRoad, WhatIsTypedComesBackInEitherReadingOrIsRefused) {
    std::vector<std::wstring> typed;
    const auto& chars = testkit::CommonChineseCharacters();
    const auto& names = testkit::CommonChineseNames();
    for (std::size_t i = 0; i < chars.size(); i += 97) typed.push_back(L"/" + chars[i]);
    for (std::size_t i = 0; i < names.size(); i += 193) typed.push_back(L"/" + names[i]);
    for (const std::wstring& name : testkit::EuropeanNames()) typed.push_back(L"/" + name);
    for (int model : {kKe2, kPb2}) {
        for (bool utf8 : {false, true}) {
            SCOPED_TRACE("model " + std::to_string(model) + (utf8 ? ", UTF-8" : ", the legacy code page"));
            testkit::PageHarness h(model, testkit::Registry::ItsModelOnly);
            h.Open(IDD_FILE_TRANSFER_PAGE);
            const std::string start = DocumentWith(h, IDC_FT_PATH, utf8 ? plat::WideToUtf8(L"/上传") : "/up", utf8);
            std::size_t wrong = 0, refused = 0;
            std::string first;
            for (const std::wstring& text : typed) {
                h.LoadDocument(start);
                h.Load();
                h.Type(IDC_FT_PATH, QString::fromStdWString(text));
                bool holds = true;
                plat::WideToLegacy(text, &holds);
                if (!utf8 && !holds) {
                    const QLabel* word = WordBeside(h.Ctrl<QLineEdit>(IDC_FT_PATH));
                    refused += word && !word->isHidden();
                    continue;
                }
                h.LoadDocument(h.SavedDocument());
                h.Load();
                const std::string shown = h.Ctrl<QLineEdit>(IDC_FT_PATH)->text().toStdString();
                if (shown == plat::WideToUtf8(text)) continue;
                if (wrong++ == 0) first = plat::WideToUtf8(text) + " shown as " + shown;
            }
            EXPECT_EQ(wrong, 0u) << "of " << typed.size() << " typed, first " << first;
            if (!utf8) {
                EXPECT_GT(refused, 0u);
            }
        }
    }
}

// A page reads and writes its own document's texts in that document's reading, whichever
// configuration is current: a CAN FD page over a UTF-8 document while an INI model's factory
// configuration (the legacy code page) is the current one.
TEST(DocumentTextRoad, APageReadsItsOwnDocumentWhicheverIsCurrent) {
    testkit::PageHarness h(kPb2);
    h.Open(IDD_FILE_TRANSFER_PAGE);
    const std::string key = KeyOfRow(h, IDC_FT_PATH);
    h.LoadDocument(DocumentWith(h, IDC_FT_PATH, plat::WideToUtf8(L"/上传/记录"), false));
    CDeviceCfgMgr* cfgs = CDeviceCfgMgr::GetInstance();
    const int current = cfgs->GetCurrent();
    const IDeviceCfg* own = &h.Cfg();
    cfgs->SetCurrent(kKe2);
    ASSERT_NE(cfgs->GetCurCfg(), own);
    h.Load();
    EXPECT_EQ(h.Ctrl<QLineEdit>(IDC_FT_PATH)->text().toStdString(), plat::WideToUtf8(L"/上传/记录"));
    h.Type(IDC_FT_PATH, QString::fromStdWString(L"/新/目录"));
    h.Save();
    cfgs->SetCurrent(current);
    EXPECT_EQ(testkit::EscapedBytes(ValueAt(h.WrittenDocument(), key)),
              testkit::EscapedBytes(plat::WideToUtf8(L"/新/目录")));
}

}  // namespace

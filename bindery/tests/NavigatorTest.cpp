// The navigator's registry and requests, menu trees and series identifiers.
#include <gtest/gtest.h>

#include <string>

#include "bindery/vm/MenuData.h"
#include "bindery/vm/Navigator.h"
#include "LogCapture.h"

using base::Value;
using vm::Navigator;
using vm::NavigatorRequest;

namespace {

// Answers with a fixed value and a fixed result; remembers the last request.
struct Answering : vm::NavigatorHandler {
    Value answer;
    bool ok;
    std::string seen;
    // Passing the name to the base class is what registers the handler, so from here the name
    // leads to this object, whoever served it before.
    Answering(const std::string& name, Value answer, bool ok) : vm::NavigatorHandler(name), answer(answer), ok(ok) {}
    bool OnRequest(NavigatorRequest* r) override {
        // The text is taken before the answer goes out, so it shows the arguments as sent. The
        // answer is delivered even when ok is false, which lets a test tell an answer that arrived
        // from a call that succeeded.
        seen = r->ToString();
        r->OnResult(answer);
        return ok;
    }
};

}  // namespace

// The registry is shared by the whole program, and this test leaves it without handlers for
// pick_dir and input_int. A later test must register its own, as ConvenienceCalls does for
// input_int.
TEST(NavigatorTest, Registry) {
    binderytest::LogCapture log;
    // The library's own handler serves the name until another takes it.
    EXPECT_TRUE(Navigator::HasHandler("pick_dir"));
    {
        Answering first("pick_dir", Value("/a"), true);
        EXPECT_TRUE(Navigator::HasHandler("pick_dir"));
        vm::NavigatorHandler second;  // unnamed: not registered
        EXPECT_TRUE(Navigator::RegisterHandler("pick_dir", &second));  // replaces
        EXPECT_TRUE(Navigator::HasHandler("pick_dir"));
        std::string folder = "/start";
        EXPECT_FALSE(Navigator::PickDir("t", folder));  // the base handler refuses
        EXPECT_EQ(folder, "/start");
        // The replaced handler was not asked, although it is still alive.
        EXPECT_TRUE(first.seen.empty());
    }
    // The named handler took its name with it.
    EXPECT_FALSE(Navigator::HasHandler("pick_dir"));
    // Removing a name nobody holds succeeds; the empty name below is refused.
    EXPECT_TRUE(Navigator::UnRegisterHandler("never"));
    // Earlier messages are dropped here, so that lines holds those of the three refused calls
    // alone.
    log.Take();
    EXPECT_FALSE(Navigator::RegisterHandler("", nullptr));
    EXPECT_FALSE(Navigator::HasHandler(""));
    EXPECT_FALSE(Navigator::UnRegisterHandler(""));
    std::string lines = log.Take();
    EXPECT_NE(lines.find(" target.size() && handler != NULL\n"), std::string::npos);
    // The line break in the search matters: the RegisterHandler message goes on with && at that
    // point and cannot satisfy it.
    EXPECT_NE(lines.find(" target.size()\n"), std::string::npos);
    Navigator::UnRegisterHandler("input_int");  // no handler at all from here on
    int n = 5;
    EXPECT_FALSE(Navigator::InputInt("t", "l", n, 0, 10));
    EXPECT_EQ(n, 5);
    EXPECT_NE(log.Take().find(" iter != navigator->handlers.end()\n"), std::string::npos);
    EXPECT_FALSE(Navigator::To("nowhere"));
}

// The handlers hold their names until the test ends. The expected texts are the request's name and
// its arguments in alphabetical order, with a space after each value, the last one included.
TEST(NavigatorTest, ConvenienceCalls) {
    Answering text("input_text", Value("typed"), true);
    Answering num("input_int", Value(7), true);
    Answering flt("input_float", Value(2.5), true);
    Answering file("pick_file", Value("/x/a.txt"), true);
    Answering colour("pick_color", Value("red#ff0000"), false);  // delivers, but reports failure
    Answering info("info", Value(), true);
    Answering toast("toast", Value(), true);

    std::string s = "start";
    EXPECT_TRUE(Navigator::InputText("T", "L", s));
    EXPECT_EQ(s, "typed");
    EXPECT_EQ(text.seen, "input_text default=start label=L title=T ");
    int n = 1;
    EXPECT_TRUE(Navigator::InputInt("T", "L", n, 0, 9));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(num.seen, "input_int default=1 label=L max=9 min=0 title=T ");
    double d = 0;
    EXPECT_TRUE(Navigator::InputFloat("T", "L", d, 0, 1));
    // The answer 2.5 lies beyond the given maximum of 1 and arrives unchanged: the call does not
    // apply the range to what the handler returns.
    EXPECT_EQ(d, 2.5);
    std::string path = "/x";
    EXPECT_TRUE(Navigator::PickFile("T", "*.txt", path, true));
    EXPECT_EQ(path, "/x/a.txt");
    EXPECT_EQ(file.seen, "pick_file default=/x for_save=1 mime_types=*.txt pick_files=0 title=T ");
    std::string paths = "";
    // This goes to the same pick_file handler and differs by pick_files=1. The empty start path is
    // still listed, as default= with nothing behind it.
    EXPECT_TRUE(Navigator::PickFiles("T", "*", paths));
    EXPECT_EQ(file.seen, "pick_file default= for_save=0 mime_types=* pick_files=1 title=T ");
    std::string c = "blue";
    EXPECT_FALSE(Navigator::PickColor("T", c));
    EXPECT_EQ(c, "blue");
    EXPECT_TRUE(Navigator::Info("T", "C"));
    EXPECT_EQ(info.seen, "info at_cursor_pos=0 content=C title=T x=-1 y=-1 ");
    // The timeout is above 2147483647, the largest signed 32-bit number, so storing it as a plain
    // int on the way would change it.
    EXPECT_TRUE(Navigator::Toast("hi", 4000000000u, true));
    EXPECT_EQ(toast.seen, "toast content=hi default=1 timeout=4000000000 ");
}

TEST(NavigatorTest, RequestPositionAndSize) {
    auto* r = new NavigatorRequest("info");
    int x = 9, y = 9, w = 9, h = 9;
    bool cursor = true;
    r->args["x"] = Value(5);
    // A position counts only when both halves are there: with x=5 but no y, both come out as -1.
    r->GetPos(x, y, cursor);
    EXPECT_EQ(x, -1);
    EXPECT_EQ(y, -1);
    EXPECT_TRUE(cursor);  // absent: left alone
    r->SetPos(3, 4, false);
    r->GetPos(x, y, cursor);
    EXPECT_EQ(x + y, 7);
    EXPECT_FALSE(cursor);
    r->args["w"] = Value(10);
    // A half-given size behaves differently from a half-given position: both variables keep their
    // 9.
    r->GetWindowSize(w, h);
    EXPECT_EQ(w, 9);
    EXPECT_EQ(h, 9);
    r->SetWindowSize(100, 50);
    r->GetWindowSize(w, h);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 50);
    r->args["p"] = Value(static_cast<void*>(r));
    Value big;
    // 2 to the power of 40 does not fit 32 bits, so the text below shows that the full value is
    // kept. The pointer in p prints as nothing.
    big.Int64(1LL << 40);
    r->args["q"] = big;
    r->args["title"] = Value("T");
    EXPECT_EQ(r->ToString(), "info at_cursor_pos=0 h=50 p= q=1099511627776 title=T w=100 x=3 y=4 ");
    r->Unref();
}

TEST(MenuDataTest, RemoveClearAndClone) {
    auto make = [](const char* text) {
        auto* m = new vm::MenuData();
        m->text = text;
        return m;
    };
    vm::MenuData* root = make("root");
    vm::MenuData* a = make("A");
    vm::MenuData* b = make("B");
    // The list takes over the one reference each item is created with, so the test does not
    // release A, B or C itself.
    root->childs = {a, b, make("C")};
    b->childs.push_back(make("B1"));
    b->command = "go";
    b->commandArg = "1";
    b->icon = ":/i.png";
    EXPECT_FALSE(root->Remove(3));
    EXPECT_EQ(root->GetChilds().size(), 3u);
    // B and C move down by one, to indexes 0 and 1. The pointer a is not used after this.
    EXPECT_TRUE(root->Remove(0));
    EXPECT_EQ(root->GetChilds()[0]->text, "B");
    EXPECT_EQ(root->GetChilds()[1]->text, "C");

    auto* copy = new vm::MenuData();
    copy->Clone(*root);
    ASSERT_EQ(copy->GetChilds().size(), 2u);
    // The copy is deep: its B is another object with its own B1, so renaming that one leaves the
    // source's alone.
    vm::MenuData* b2 = copy->GetChilds()[0];
    EXPECT_NE(b2, b);
    EXPECT_EQ(b2->command, "go");
    EXPECT_EQ(b2->icon, ":/i.png");
    ASSERT_EQ(b2->GetChilds().size(), 1u);
    b2->GetChilds()[0]->text = "changed";
    EXPECT_EQ(b->GetChilds()[0]->text, "B1");
    copy->Clone(*copy);  // onto itself: nothing
    EXPECT_EQ(copy->GetChilds().size(), 2u);
    // Cloning a child over its own parent keeps the child's content.
    copy->Clone(*copy->GetChilds()[0]);
    EXPECT_EQ(copy->text, "B");
    ASSERT_EQ(copy->GetChilds().size(), 1u);
    EXPECT_EQ(copy->GetChilds()[0]->text, "changed");

    b->Ref();  // held elsewhere: survives the parent's Clear
    root->Clear();
    EXPECT_TRUE(root->GetChilds().empty());
    // Ref made it two, and Clear dropped the parent's one.
    EXPECT_EQ(b->RefCount(), 1);
    EXPECT_EQ(b->GetChilds().size(), 1u);
    b->Unref();
    root->Unref();
    copy->Unref();
}

TEST(MenuDataTest, SeriesIdsCount) {
    std::string first = vm::ChartSeries::GenerateID();
    std::string second = vm::ChartSeries::GenerateID();
    // The ids are compared with each other and not with fixed numbers, since the counter may have
    // been used before this test.
    EXPECT_EQ(std::stoull(second), std::stoull(first) + 1);
    vm::KeyValueSample kv(3, "k");
    vm::XYSample xy(1, 2);
    EXPECT_EQ(kv.key, "k");
    EXPECT_EQ(xy.y, 2);
}

/*
 * Connects the device choice, the two result tables and the one-line result text. A new device
 * goes to both tables and is calculated at once, while edited parameters wait for Calc; each
 * calculation ends with a property refresh. GetOutput builds the text from the current rows and,
 * as a side effect, decides whether it may be copied, so CanCopy reflects the last time the text
 * was read. The data table is calculated and read for results only when the device supports CAN
 * FD.
 */
#include "bittimer/common/view_model/BitTimerViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QString>

#include "bindery/qt/Translator.h"
#include "bindery/vm/DelegateCommand.h"
#include "bittimer/calc/BitTimerFactory.h"
#include "bittimer/common/CommandLine.h"
#include "bittimer/common/view_model/BaudResultTableViewModel.h"
#include "bittimer/common/view_model/CANBaud.h"
#include "bittimer/common/view_model/ColumnRule.h"
#include "bittimer/common/view_model/OptionText.h"
#include "platform/NumText.h"

namespace {

const BitTimerFactory& TimerFactory() { return BitTimerFactory::Instance(); }

// QT_TRANSLATE_NOOP only marks these literals for translation; Translated looks them up at each
// use, so a language switch needs no new constants.
const char* const kPrompt = QT_TRANSLATE_NOOP("QObject", "请点击[计算]按钮计算波特率!");
const char* const kBrpMismatch = QT_TRANSLATE_NOOP("QObject", "CANFD数据域和仲裁域波特率[分频值(BRP)]不一致!");
const char* const kClockMismatch = QT_TRANSLATE_NOOP("QObject", "CANFD数据域和仲裁域波特率[时钟]不一致!");
const char* const kHints = QT_TRANSLATE_NOOP("QObject",
    "1.BRP应尽量小,以保证Tq尽可能小,减少误差;\n"
    "2.CANFD推荐仲裁域BRP<=数据域BRP;\n"
    "3.SJW应尽量大,尽量保持与TSEG2一致,以提高位宽容忍度;\n"
    "4.采样点推荐范围:75~87.5%;\n"
    "   波特率>800kbps时,推荐采样点75%;\n"
    "   波特率>500kbps时,推荐采样点80%;\n"
    "   波特率<=500kbps时,推荐采样点87.5%;\n"
    "5.应尽量保证总线上所有节点采样点一致,CANFD仲裁域和数据域采样点不要求一致;\n"
    "6.CANFD仲裁域与数据域波特率之比应大于1/8;");

std::string Translated(const char* text) { return vm::Translator::Tr(text, "QObject"); }

}  // namespace

BitTimerViewModel::BitTimerViewModel() : vm::ViewModel(nullptr) {}

BitTimerViewModel* BitTimerViewModel::Create() {
    using T = BitTimerViewModel;
    T* v = new T();
    v->SetSubViewModel("table_bit_timer", BaudResultTableViewModel::Create(false));
    v->SetSubViewModel("table_bit_timer_fd_data", BaudResultTableViewModel::Create(true));
    // The row is settled here because InitWindow uses it for the first calculation. Without an
    // argument, the type id looked up is 0.
    v->devIndex = TimerFactory().RowOfTypeId(CommandLine::Instance().GetTypeIdArg());
    v->isFd = TimerFactory().IsFd(v->devIndex);
    v->InstallAccessors<T>("devtypes_", &T::GetDevTypes, nullptr);
    v->InstallAccessors<T>("devtypeindex_", &T::GetDevTypeIndex, &T::SetDevTypeIndex);
    v->InstallAccessors<T>("bit_timer_output_", &T::GetOutput, nullptr);
    v->InstallAccessors<T>("bit_timer_prompt_", &T::GetPrompt, nullptr);
    v->RegisterCommand("SetLanguage", new vm::DelegateCommand<T>(v, &T::SetLanguage, &T::CanSetLanguage));
    v->RegisterCommand("btncalc_", new vm::DelegateCommand<T>(v, &T::Calc));
    v->RegisterCommand("copy_bit_timer_output_", new vm::DelegateCommand<T>(v, &T::Copy, &T::CanCopy));
    // These are typed pointers to the sub view models set above. OnDeviceChanged uses them without
    // a null test, so the names must match those given to SetSubViewModel.
    v->table = dynamic_cast<BaudResultTableViewModel*>(v->GetSubViewModel("table_bit_timer"));
    v->tableFdData = dynamic_cast<BaudResultTableViewModel*>(v->GetSubViewModel("table_bit_timer_fd_data"));
    return v;
}

bool BitTimerViewModel::InitWindow() {
    // OnDeviceChanged applies the column rule only for a CAN FD device, so a classic device would
    // start without it if this call were missing.
    UpdateColumns(devIndex);
    OnDeviceChanged(devIndex);
    return true;
}

bool BitTimerViewModel::SetDevTypeIndex(const base::Value& in) {
    devIndex = in.Int();
    // Has to be updated before OnDeviceChanged, where both Calc and the column update depend on
    // it.
    isFd = TimerFactory().IsFd(devIndex);
    OnDeviceChanged(devIndex);
    return true;
}

// Both tables take the device before Calc, because SetDevice supplies the clock and SJW that the
// calculation uses.
void BitTimerViewModel::OnDeviceChanged(int row) {
    table->SetDevice(row);
    tableFdData->SetDevice(row);
    Calc(std::string());
    if (isFd) UpdateColumns(devIndex);
}

void BitTimerViewModel::UpdateColumns(int) {
    table->Rebind("tableViewBaudList", kResultColumnRule);
    tableFdData->Rebind("tableViewBaudListFD", kResultColumnRule);
}

bool BitTimerViewModel::Calc(const std::string& args) {
    canCopy = false;
    table->Calculate(args);
    // For a classic device the data table keeps its earlier rows; GetOutput returns before reading
    // them.
    if (isFd) tableFdData->Calculate(args);
    EmitPropsChange();
    return true;
}

// The size of the rate picks the unit. 2000000 at 80 % gives "2.0Mbps(80%)"; 83333 at 87.5 % gives
// "83Kbps(87%)", because the integer division drops the rest.
std::string BitTimerViewModel::RateText(const CANBaud& row) {
    const unsigned r = row.actual_value;
    const int s = static_cast<int>(row.smp_point);  // truncated toward zero
    if (r >= 1000000) return plat::Format("%.1fMbps(%d%%)", r / 1000000.0, s);
    // "Kbps", as the main program's CAN FD page reads a pasted result.
    if (r >= 1000) return plat::Format("%uKbps(%d%%)", r / 1000, s);
    return plat::Format("%ubps(%d%%)", r, s);
}

// The cases are tried in order: edited parameters give the prompt, a classic device needs one
// current row, and CAN FD needs one in each table. canCopy starts false and is set only where a
// complete result is built, so CanCopy refuses prompts, reasons and mismatch messages.
bool BitTimerViewModel::GetOutput(base::Value& out) const {
    canCopy = false;
    const std::string prompt = Translated(kPrompt);
    std::string text;
    base::Value nominalModified, dataModified;
    const bool nominalRead = table->GetPropW("parammodified", nominalModified);
    bool modified;
    // The data table's flag counts only for CAN FD; Calc skips that table for a classic device, so
    // an edit flag there would never be cleared.
    if (isFd)
        modified = nominalRead && tableFdData->GetPropW("parammodified", dataModified) &&
                   (nominalModified.Bool() || dataModified.Bool());
    else
        modified = nominalRead && nominalModified.Bool();
    if (modified) {
        out.Str(prompt.c_str());
        return true;
    }
    if (!isFd) {
        if (const CANBaud* row = table->CurrentRowOrNull()) {
            text = RateText(*row) + ",(" + row->outputstring + ")";
            canCopy = true;
        } else {
            // An empty table says why nothing is listed.
            text = table->EmptyReason();
        }
        out.Str(text.c_str());
        return true;
    }
    const CANBaud* a = table->CurrentRowOrNull();
    const CANBaud* d = tableFdData->CurrentRowOrNull();
    if (!a || !d) {
        // The phase that listed nothing, and why.
        for (const BaudResultTableViewModel* t : {table, tableFdData}) {
            // The nominal table is asked first, so its reason is the one shown when both are
            // empty. A table that has rows returns no reason and is passed over.
            const std::string reason = t->EmptyReason();
            if (reason.empty()) continue;
            base::Value title;
            t->GetPropW("group_title_", title);
            text = OptionText(title) + ": " + reason;
            break;
        }
    } else {
        // The bracket opened here is closed in registers, which leaves room for a shared number
        // between them: "500Kbps(80%),2.0Mbps(75%),(" and then, say, "2,".
        const std::string rates = RateText(*a) + "," + RateText(*d) + ",(";
        const std::string registers = a->outputstring + "," + d->outputstring + ")";
        if (TimerFactory().IsTypeIdIn38To40(devIndex)) {
            // One BRP is written for both phases, so the two rows must agree on it; otherwise the
            // message replaces the result and copying stays off.
            if (a->brp == d->brp) {
                text = rates + plat::Format("%d", a->brp) + "," + registers;
                canCopy = true;
            } else {
                text = Translated(kBrpMismatch);
            }
        } else if (TimerFactory().IsTypeIdIn41To43(devIndex) || TimerFactory().IsTypeId900(devIndex)) {
            // Here the shared number is the clock in MHz: 80 in both rows writes "80,", while 80
            // against 40 gives the message.
            if (a->clock == d->clock) {
                text = rates + plat::Format("%d", a->clock) + "," + registers;
                canCopy = true;
            } else {
                text = Translated(kClockMismatch);
            }
        } else {
            text = rates + registers;
            canCopy = true;
        }
    }
    out.Str(text.c_str());
    return true;
}

// Builds the text anew, so the clipboard gets the result for the current rows and language; this
// also renews canCopy.
bool BitTimerViewModel::Copy(const std::string&) {
    base::Value text;
    GetOutput(text);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(OptionText(text).c_str()), QClipboard::Clipboard);
    return true;
}

bool BitTimerViewModel::CanCopy(const std::string&) { return canCopy; }

bool BitTimerViewModel::SetLanguage(const std::string& args) {
    vm::Translator::SetLanguage(args);
    // The window re-runs its form texts on the language change, which puts the
    // form's placeholders over bound texts; a full refresh brings them back.
    EmitPropsChange();
    return true;
}

bool BitTimerViewModel::CanSetLanguage(const std::string& args) { return args != vm::Translator::language; }

bool BitTimerViewModel::GetDevTypes(base::Value& out) const {
    TimerFactory().GetDeviceNames(out);
    return true;
}

bool BitTimerViewModel::GetDevTypeIndex(base::Value& out) const {
    out.I32(devIndex);
    return true;
}

bool BitTimerViewModel::GetPrompt(base::Value& out) const {
    out.Str(Translated(kHints).c_str());
    return true;
}

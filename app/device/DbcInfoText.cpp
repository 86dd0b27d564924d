/*
 * Turns codec records of DBC messages and signals into the multi-line texts the dialogs show. Both
 * formatters append their items in display order through Line, which adds the label and the line
 * end, and pass the record's char fields through DbcFieldText, which bounds and decodes them.
 * Optional texts are tested after decoding and leave no line when empty.
 */
#include "app/device/DbcInfoText.h"

#include "app/device/DeviceUtility.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"

namespace {

constexpr UINT IDS_CHANNEL = 313;
constexpr UINT IDS_FRAME_TYPE = 996;
constexpr UINT IDS_LENGTH = 1001;
constexpr UINT IDS_START_BIT = 1155;
constexpr UINT IDS_BIT_LENGTH = 1156;
constexpr UINT IDS_MESSAGE = 1196;
constexpr UINT IDS_SIGNAL_COUNT = 1197;
constexpr UINT IDS_COMMENT = 1198;
constexpr UINT IDS_SIGNAL = 1199;
constexpr UINT IDS_FACTOR = 1200;
constexpr UINT IDS_OFFSET = 1201;
constexpr UINT IDS_RANGE = 1202;
constexpr UINT IDS_SIGN = 1203;
constexpr UINT IDS_BYTE_ORDER = 1204;
constexpr UINT IDS_UNIT = 1205;
constexpr UINT IDS_VALUE_DESC = 1206;
constexpr UINT IDS_VALUE_TYPE = 1207;
constexpr UINT IDS_SIGNED = 1208;
constexpr UINT IDS_UNSIGNED = 1209;
constexpr UINT IDS_FLOAT = 1210;
constexpr UINT IDS_DOUBLE = 1211;
constexpr UINT IDS_INTEGER = 1212;

// "label : text" for the message, "label\t : text" for the signal.
std::wstring Line(const wchar_t* separator, UINT label, const std::wstring& text) {
    return LoadLangString(label) + separator + text + L"\r\n";
}

}  // namespace

// strnlen stops at the terminator or at `size`, so a field filled to its last byte is not read
// past its end. The bytes go through UTF-8 on their way to wide text.
std::wstring DbcFieldText(const char* field, size_t size, const plat::PageChoice& reading) {
    return plat::Utf8ToWide(plat::PageTextToUtf8(std::string_view(field, strnlen(field, size)), reading));
}

std::wstring FormatDbcMessageInfo(const SIGCODEC_Message& message, const plat::PageChoice& reading) {
    constexpr const wchar_t* sep = L" : ";
    // The name is read with the default page; only the comment below follows `reading`.
    std::wstring text = Line(sep, IDS_MESSAGE, DbcFieldText(message.name));
    // The id is shown in decimal and in hex: 256 gives "256(0x100)".
    text += plat::WFormat(L"ID : %u(0x%X)\r\n", message.id, message.id);
    text += Line(sep, IDS_FRAME_TYPE, GetFrameFormatText(message.extended));
    text += Line(sep, IDS_LENGTH, std::to_wstring(message.size));
    text += Line(sep, IDS_SIGNAL_COUNT, std::to_wstring(message.signalCount));
    const std::wstring comment = DbcFieldText(message.comment, reading);
    if (!comment.empty()) text += Line(sep, IDS_COMMENT, comment);
    return text;
}

std::wstring FormatDbcSignalInfo(const DbcSelectedSignal& selected) {
    constexpr const wchar_t* sep = L"\t : ";
    const SIGCODEC_Signal& s = selected.Signal;
    std::wstring text = Line(sep, IDS_SIGNAL, DbcFieldText(s.name));
    text += plat::WFormat(L"ID\t : %u(0x%X)\r\n", selected.MessageId, selected.MessageId);
    text += Line(sep, IDS_FRAME_TYPE, GetFrameFormatText(selected.Extended));
    text += Line(sep, IDS_START_BIT, std::to_wstring(s.startBit));
    text += Line(sep, IDS_BIT_LENGTH, std::to_wstring(s.bitLength));
    text += Line(sep, IDS_FACTOR, plat::WFormat(L"%.6f", s.factor));
    text += Line(sep, IDS_OFFSET, plat::WFormat(L"%.6f", s.offset));
    text += Line(sep, IDS_RANGE, plat::WFormat(L"[%.6f , %.6f]", s.minimum, s.maximum));
    // Only the default case, an integer, gets a sign line as well; for float and double `isSigned`
    // is not looked at.
    switch (s.valueType) {
    case SIGCODEC_VALUE_FLOAT: text += Line(sep, IDS_VALUE_TYPE, LoadLangString(IDS_FLOAT)); break;
    case SIGCODEC_VALUE_DOUBLE: text += Line(sep, IDS_VALUE_TYPE, LoadLangString(IDS_DOUBLE)); break;
    default:
        text += Line(sep, IDS_VALUE_TYPE, LoadLangString(IDS_INTEGER));
        text += Line(sep, IDS_SIGN, LoadLangString(s.isSigned ? IDS_SIGNED : IDS_UNSIGNED));
        break;
    }
    // Any non-zero byteOrder reads as Motorola, zero as Intel.
    text += Line(sep, IDS_BYTE_ORDER, s.byteOrder ? L"Motorola" : L"Intel");
    const std::wstring unit = DbcFieldText(s.unit, selected.Reading);
    if (!unit.empty()) text += Line(sep, IDS_UNIT, unit);
    const std::wstring comment = DbcFieldText(s.comment, selected.Reading);
    if (!comment.empty()) text += Line(sep, IDS_COMMENT, comment);
    // This text and the value list below share one label, so a signal that has both gets two lines
    // under it.
    const std::wstring valueText = DbcFieldText(s.valueText, selected.Reading);
    if (!valueText.empty()) text += Line(sep, IDS_VALUE_DESC, valueText);
    if (!selected.ValueDescs.empty()) {
        std::wstring entries;
        for (const DbcValDescPair& pair : selected.ValueDescs) {
            // Put before each entry but the first. The tab and three spaces match the width of the
            // "\t : " separator, so later entries start under the first: 0 Off and 1 On give
            // "[0.000000 - Off]" and, on the next line, "[1.000000 - On]". Line adds the final
            // line end.
            if (!entries.empty()) entries += L"\r\n\t   ";
            entries += plat::WFormat(L"[%.6f - %ls]", pair.value, DbcFieldText(pair.description, selected.Reading).c_str());
        }
        text += Line(sep, IDS_VALUE_DESC, entries);
    }
    return text;
}

std::wstring DbcTransferFailureText(const DbcTransferFailure& failure) {
    // The reason follows the channel number directly, with no separator added, and the text ends
    // without the "\r\n" that Line would give it.
    return plat::WFormat(L"%ls %d", LoadLangString(IDS_CHANNEL).c_str(), failure.channel) + LoadLangString(failure.textId);
}

/*
 * Answers what a device model is and can do, given its device-type index. Basic facts come from
 * one row per index, wrapped with its page list in DeviceModelInfo objects that are built together
 * on the first lookup and then only read. Traits, flags, USB rows, cloud type codes and connection
 * kinds lie in separate compile-time tables, some keyed by index, others by family, code or kind.
 * The lookups accept an index outside the table and answer with null, zero or a default. The two
 * menu entries 13 and 14 have rows of their own, so finding a row does not yet mean finding a
 * model; IsDeviceModel tells them apart.
 */
#include "app/config/DeviceModelInfo.h"

#include "app/config/IDeviceMgr.h"  // GetModelDeviceType

#include <initializer_list>
#include <memory>
#include <new>
#include <utility>

namespace {

// Columns 0..18 of every model but column 12; rows 4 and 18 keep their name texts as shipped
// (row 4's file says kd4, its name KD1; row 18 shows the PB1 name).
constexpr DeviceModelRow kModelRows[kDeviceModelCount] = {
    // idx fam file                    menu   name CAN LIN DO DI  9  10 11 13 14 15 16 17 18
    {0, 0, L"defconfigkc1.dtu", 32803, 341, 2, 1, 2, 2, 0, 0, 1, 1, 1, 0, 0, 0, 1},
    {1, 1, L"defconfigkb2.dtu", 32804, 342, 2, 0, 2, 1, 0, 0, 0, 1, 1, 0, 0, 0, 1},
    {2, 0, L"defconfigka1.dtu", 32809, 612, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 0, 1},
    {3, 0, L"defconfigkd2.dtu", 32810, 613, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 1, 0, 1},
    {4, 0, L"defconfigkd4.dtu", 32811, 614, 2, 1, 1, 1, 3, 1, 1, 0, 1, 1, 0, 0, 1},
    {5, 1, L"defconfigkb1.dtu", 32813, 615, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1},
    {6, 0, L"defconfigka2.dtu", 32814, 642, 1, 0, 1, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1},
    {7, 0, L"defconfigkd3.dtu", 32815, 644, 2, 1, 1, 0, 3, 1, 1, 1, 0, 1, 1, 0, 1},
    {8, 2, L"defconfigke1.dtu", 0, 670, 4, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1},
    {9, 0, L"defconfigkc2.dtu", 32824, 821, 2, 1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 0, 1},
    {10, 2, L"defconfigkw.dtu", 0, 828, 2, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1},
    {11, 2, L"defconfigke3.dtu", 0, 829, 4, 1, 2, 2, 19, 1, 0, 1, 1, 1, 0, 0, 1},
    {12, 2, L"defconfigke2.dtu", 0, 850, 4, 0, 2, 2, 19, 1, 0, 1, 1, 1, 0, 0, 1},
    {13, 2, L"", 32818, 669, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {14, 3, L"", 32828, 904, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1},
    {15, 3, L"defconfigfdpb2.json", 0, 905, 4, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1},
    {16, 3, L"defconfigfdpb1.json", 0, 906, 4, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1},
    {17, 3, L"defconfigfdpc2.json", 0, 125, 6, 0, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1},
    {18, 3, L"defconfigfdpd1.json", 0, 906, 8, 0, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0, 1},
    {19, 3, L"defconfigfdpd2.json", 0, 126, 8, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1},
    {20, 3, L"defconfigfdpe2.json", 0, 163, 12, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1},
    {21, 3, L"defconfigfdpf2.json", 0, 162, 24, 4, 0, 0, 3, 1, 0, 1, 1, 1, 0, 1, 1},
    {22, 4, L"defconfigfdpa3.json", 32841, 170, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 0, 0, 0},
    {23, 4, L"defconfigfdpa2.json", 32842, 171, 2, 1, 1, 1, 3, 1, 1, 1, 1, 1, 0, 0, 0},
    {24, 4, L"defconfigfdpa1.json", 32840, 167, 2, 1, 1, 1, 3, 0, 1, 1, 1, 1, 0, 1, 0},
};

// Page lists in navigation-tree order; ids 0..9 are tree categories.
const std::vector<int> kPagesRow0 = {0, 10, 15, 16, 17, 12, 1, 13, 2, 14, 26, 5, 37, 4, 38, 39};
const std::vector<int> kPagesRow1 = {0, 18, 21, 17, 19, 1, 20, 2, 14, 22, 35};
const std::vector<int> kPagesRow2 = {0, 10, 12, 1, 13, 2, 14, 22, 26, 5, 37, 4, 38, 39};
const std::vector<int> kPagesRow3 = {0, 10, 15, 16, 17, 12, 1, 13, 2, 14, 22, 28, 26,
                                     3, 24, 23, 25, 29, 33, 41, 5, 37, 4, 38, 39};
// Index 3's list without pages 26 and 41. The lists are independent, so a page meant for both
// models has to be added to each.
const std::vector<int> kPagesRow4 = {0, 10, 15, 16, 17, 12, 1, 13, 2, 14, 22, 28,
                                     3, 24, 23, 25, 29, 33, 5, 37, 4, 38, 39};
const std::vector<int> kPagesRow5 = {0, 18, 19, 1, 20, 2, 14, 22, 35};
const std::vector<int> kPagesRow6 = {0, 10, 17, 12, 1, 13, 2, 14, 22, 26, 5, 37, 4, 38, 39};
const std::vector<int> kPagesRow7 = {0, 10, 15, 17, 12, 1, 13, 2, 14, 22, 28, 26, 3,
                                     40, 24, 23, 25, 29, 33, 41, 5, 37, 4, 38, 39};
// Shared by indexes 8 and 10 through PageListOf; an edit here changes the pages of both models.
const std::vector<int> kPagesNet = {0, 30, 36, 1, 13, 34, 2, 32, 14, 22, 26, 3, 25, 29, 42, 55};
const std::vector<int> kPagesRow9 = {0, 10, 15, 16, 17, 12, 1, 13, 2, 14, 22, 26, 5, 37, 4, 38, 39};
const std::vector<int> kPagesRow11 = {0, 30, 15, 16, 17, 36, 1, 13, 34, 2, 32,
                                      14, 22, 26, 28, 3, 24, 23, 25, 29, 42, 33};
const std::vector<int> kPagesRow12 = {0, 30, 16, 17, 36, 1, 13, 34, 2, 32, 14,
                                      22, 26, 28, 3, 24, 25, 29, 42, 33, 55};
const std::vector<int> kPagesRow15 = {0, 43, 44, 54, 51, 24, 22, 6, 46, 1, 45, 52, 7,
                                      53, 2, 14, 32, 3, 47, 48, 49, 55, 8, 56, 9, 57};
const std::vector<int> kPagesRow16 = {0, 43, 44, 51, 22, 6, 46, 1, 45, 52, 7, 53,
                                      2, 14, 32, 3, 47, 48, 49, 55, 8, 56, 9, 57};
const std::vector<int> kPagesRow17 = {0, 43, 44, 51, 24, 22, 6, 46, 1, 45, 52, 7, 53,
                                      2, 14, 32, 3, 47, 48, 49, 55, 8, 56, 9, 57};
const std::vector<int> kPagesRow18 = {0, 43, 44, 51, 22, 50, 6, 46, 1, 45, 52, 2,
                                      14, 32, 3, 47, 48, 49, 55, 8, 56, 9, 57};
const std::vector<int> kPagesRow19 = {0, 43, 44, 54, 51, 24, 22, 50, 6, 46, 1, 45, 52, 7,
                                      53, 2, 14, 32, 3, 47, 48, 49, 55, 8, 56, 9, 57};
const std::vector<int> kPagesRow20 = {0, 43, 44, 54, 51, 24, 22, 6, 46, 1, 45, 52, 7,
                                      53, 2, 14, 32, 3, 47, 48, 49, 55, 8, 56, 9, 57};
// A category is left out together with its pages: this list has neither 8 nor the 56 that follows
// it in the lists of the neighbouring models.
const std::vector<int> kPagesRow21 = {0, 43, 44, 51, 24, 22, 50, 6, 46, 1, 45, 52,
                                      7, 53, 2, 14, 32, 3, 47, 48, 49, 55, 9, 57};
const std::vector<int> kPagesRow22 = {0, 43, 44, 54, 51, 24, 22, 6, 46, 1, 45, 52, 2, 14, 55, 3, 47, 48};
const std::vector<int> kPagesRow23 = {0, 43, 44, 54, 51, 24, 22, 6, 46, 3, 47, 48};
// The same ids as index 22's list, but held separately, so a change to one does not reach the
// other.
const std::vector<int> kPagesRow24 = {0, 43, 44, 54, 51, 24, 22, 6, 46, 1, 45, 52, 2, 14, 55, 3, 47, 48};

// Position in this array is the device-type index, so the order must follow kModelRows. The null
// pointers at 13 and 14 keep the later models in their places; those two entries have no pages.
const std::vector<int>* PageListOf(int index) {
    static const std::vector<int>* const lists[kDeviceModelCount] = {
        &kPagesRow0,  &kPagesRow1,  &kPagesRow2,  &kPagesRow3,  &kPagesRow4,
        &kPagesRow5,  &kPagesRow6,  &kPagesRow7,  &kPagesNet,   &kPagesRow9,
        &kPagesNet,   &kPagesRow11, &kPagesRow12, nullptr,      nullptr,
        &kPagesRow15, &kPagesRow16, &kPagesRow17, &kPagesRow18, &kPagesRow19,
        &kPagesRow20, &kPagesRow21, &kPagesRow22, &kPagesRow23, &kPagesRow24,
    };
    if (index < 0 || index >= kDeviceModelCount) return nullptr;
    return lists[index];
}

// Holds the model objects twice: `owned` keeps them alive, `bySlot` is the read-only view handed
// to callers. The raw pointers stay good only because nothing resets an owner after construction.
struct ModelTable {
    std::array<std::unique_ptr<DeviceModelInfo>, kDeviceModelCount> owned;
    std::array<const DeviceModelInfo*, kDeviceModelCount> bySlot{};

    ModelTable() {
        for (int i = 0; i < kDeviceModelCount; ++i) {
            // A row that cannot be built leaves its slot empty; the lookups
            // then answer with their defaults.
            owned[i].reset(new (std::nothrow) DeviceModelInfo(kModelRows[i]));
            // Taken after the owner has its object, so a failed allocation shows as null here too
            // and readers of the table must test each slot.
            bySlot[i] = owned[i].get();
        }
    }
};

// Tests only for a position in the tables. 13 and 14 pass, so this does not replace IsDeviceModel.
bool ValidIndex(int index) { return index >= 0 && index < kDeviceModelCount; }

}  // namespace

// The page list is chosen by the row's own Index, not by the slot it is stored in; the two agree
// as long as kModelRows stays sorted by index without gaps.
DeviceModelInfo::DeviceModelInfo(const DeviceModelRow& row) : m_row(row) { FillPageIds(row.Index); }

// Copies the list by appending, so a second call on the same object would double the pages.
// Without a list (13, 14) nothing is added.
void DeviceModelInfo::FillPageIds(int index) {
    if (const std::vector<int>* list = PageListOf(index))
        m_pageIds.insert(m_pageIds.end(), list->begin(), list->end());
}

// Skips the tree categories, which have ids below 10, to find a page that can be shown. Index 1's
// list starts 0, 18, so the answer is 18; for index 8 it is 30. An empty list falls through to 10.
int DeviceModelInfo::GetFirstPageId() const {
    for (int id : m_pageIds)
        if (id >= 10) return id;
    return 10;
}

// Built by the first caller; the language makes concurrent first calls wait for it. The
// constructor copies the page lists above, which are built at program start, so the first call
// belongs after static initialisation. The pointers stay valid until the program's statics are
// destroyed.
const std::array<const DeviceModelInfo*, kDeviceModelCount>& GetDeviceModelTable() {
    static const ModelTable table;
    return table.bySlot;
}

// Tries the slot of the same number first, and trusts it only when the row names that index.
// Otherwise it searches by the Index field, which would still find rows that are not stored in
// index order. The result is null for an index no row carries, but not for 13 and 14.
const DeviceModelInfo* FindDeviceModel(int index) {
    const auto& table = GetDeviceModelTable();
    if (ValidIndex(index) && table[index] && table[index]->Row().Index == index) return table[index];
    for (const DeviceModelInfo* info : table)
        if (info && info->Row().Index == index) return info;
    return nullptr;
}

// 0 stands both for an unknown index and for a model whose row has no command: index 3 gives
// 32810, while 8 and 99 both give 0.
int GetModelMenuCommandId(int index) {
    const DeviceModelInfo* info = FindDeviceModel(index);
    return info ? info->Row().MenuCommandId : 0;
}

// The ids are not unique (16 and 18 both give 906), so a name cannot be turned back into an index.
int GetModelNameStringId(int index) {
    const DeviceModelInfo* info = FindDeviceModel(index);
    return info ? info->Row().NameStringId : 0;
}

// 13 and 14 answer with the families of real network loggers, 2 and 3. Callers that mean models
// must ask IsDeviceModel as well.
int GetModelFamily(int index) {
    const DeviceModelInfo* info = FindDeviceModel(index);
    return info ? info->Row().Family : FamilyUnknown;
}

// The fallback name is for an unknown index only. 13 and 14 have a row with an empty file name and
// so return an empty text, which GetDefaultConfigPath turns into the bare folder.
std::wstring GetModelDefaultConfigFile(int index) {
    const DeviceModelInfo* info = FindDeviceModel(index);
    return info ? std::wstring(info->Row().DefaultFile) : std::wstring(L"defconfig.dtu");
}

// The lookup alone would accept the two menu entries, since they have rows; hence the explicit
// exclusions.
bool IsDeviceModel(int index) {
    return FindDeviceModel(index) && index != kNetworkDeviceEntry && index != kCloudDeviceEntry;
}

// The family test is not enough here: entry 14 shares family 3 with models 15..21 and is kept out
// only by IsDeviceModel.
bool IsCanFdNetModel(int index) { return IsDeviceModel(index) && GetModelFamily(index) == FamilyFdNetJson; }
bool IsCanFdUsbModel(int index) { return IsDeviceModel(index) && GetModelFamily(index) == FamilyFdUsbJson; }
bool IsCanFdModel(int index) { return IsCanFdNetModel(index) || IsCanFdUsbModel(index); }
// Entry 13 has family 2 like the network loggers 8, 10, 11 and 12, so this too needs the model
// test.
bool IsNetIniModel(int index) { return IsDeviceModel(index) && GetModelFamily(index) == FamilyNetIni; }

// Index 11 gives 4 CAN channels, 1 LIN and 2 digital inputs. On false `out` is left as it was. The
// menu entries 13 and 14 succeed with zero counts, as only the table position is checked.
bool GetModelChannelCounts(int index, ModelChannelCounts* out) {
    if (!out || !ValidIndex(index)) return false;
    const DeviceModelInfo* info = GetDeviceModelTable()[index];
    if (!info) return false;
    const DeviceModelRow& row = info->Row();
    out->NChan = row.CanCount;
    out->NLin = row.LinCount;
    out->NDi = row.DiCount;
    // The mask is reduced to a yes or no; which bits are set is lost to the caller.
    out->Positioning = row.GnssMask > 0 ? 1 : 0;
    return true;
}

// Per-model traits ------------------------------------------------------------------

namespace {

constexpr bool In(int index, std::initializer_list<int> models) {
    for (int m : models)
        if (m == index) return true;
    return false;
}

// One model's traits; an index named nowhere gets what every other model gets.
constexpr ModelTraits MakeTraits(int m) {
    // Starts from the defaults. Below, a plain In list is false for a model added later, and a
    // negated one is true, so a new index needs each negated list checked. The same holds for
    // indexes outside the table.
    ModelTraits t{};
    // Tested in order: 1 gives 128, the four network INI loggers 256, everything else, unknown
    // indexes included, 64.
    t.FilterRangeLimit = m == 1 ? 128 : In(m, {8, 10, 11, 12}) ? 256 : 64;
    t.IsoOnlyController = In(m, {15, 16, 17, 19, 20, 21});
    t.CascadeSlaves = In(m, {15, 17}) ? 1 : m == 19 ? 4 : 0;
    t.LinUart = m == 15;

    t.FileSizeMinMB = m == 8 ? 10 : 1;
    t.TimedIntervalMinMs = m == 8 ? 50 : 10;
    t.FileDuration = In(m, {8, 12});
    t.BlfRecordFormat = !In(m, {0, 1, 3, 4, 7, 9});
    t.EthStorageChannels = In(m, {19, 20}) ? 6 : 2;
    t.RecorderFtp = !In(m, {22, 23});
    t.RecorderCompresses = In(m, {22, 24});
    t.NoRecordingSetup = m == 23;

    t.GpsHeading = In(m, {3, 4, 7});
    t.GpsRtcTime = In(m, {12, 15, 17, 22, 23, 24});
    t.DiKeyOnly = m == 12;
    t.NoGpsAreaAlarm = m == 12;

    t.IniWifiSection = m == 7;
    t.ApnReadOnly = m == 12;
    // Among the network INI loggers, 12 differs from 8, 10 and 11: it has resume and compression,
    // but like them no encryption.
    t.NetTransferResume = !In(m, {8, 10, 11});
    t.NetTransferEncryption = !In(m, {8, 10, 11, 12});
    t.NetTransferCompression = !In(m, {8, 10, 11});
    t.ClassicFileUpload = In(m, {8, 12});
    t.UploadBucketFields = In(m, {8, 12, 15, 16, 17, 18, 19, 20, 21});

    // These five combine per model: 22 and 23 end up with the mobile interface alone, 24 with DNS
    // and Wi-Fi, and 16 with general and DNS only.
    t.NicGeneral = !In(m, {22, 23, 24});
    t.NicAutomotive = In(m, {15, 17, 18, 19, 20, 21});
    t.NicDns = !In(m, {22, 23});
    t.NicWifi = In(m, {15, 17, 18, 19, 20, 21, 24});
    t.NicMobile = In(m, {15, 17, 18, 19, 20, 21, 22, 23});
    t.Wifi5gAccessPoint = m == 24;
    t.ForwardsAsClientOnly = In(m, {22, 23});
    // Not taken from the CAN column, though 17, 19, 20 and 21 match it: 18 has 8 CAN channels and
    // still gets the 4 of the remaining models.
    t.VinChannels = m == 17 ? 6 : m == 19 ? 8 : m == 20 ? 12 : m == 21 ? 24 : 4;

    // Narrower than IsCanFdNetModel: 16 belongs to that family but is missing here, and the setup
    // lines below name it separately.
    const bool fdNet = In(m, {15, 17, 18, 19, 20, 21});
    t.SetupWifi = !In(m, {8, 12, 16});
    // With the network CAN FD models taken out as well, 15 has Setup5g false and SetupWifi true,
    // while 22 has both.
    t.Setup5g = !In(m, {8, 12, 16}) && !fdNet;
    t.SetupLte = !In(m, {8, 16});
    t.SetupNtp = m != 16;

    // Independent of the cloud column that ConnectionKindRow::Reaches reads: 11, 23 and 24 have a
    // 1 there but are not listed here.
    t.CloudDeviceList = In(m, {3, 4, 7, 12, 15, 16, 17, 18, 19, 20, 21, 22});
    t.CloudRealTimeOnly = m == 12;
    t.CloudStatusIni = m == 12;
    t.CloudBatchConfig = m == 12;
    // Null for every model but 16, so a caller has to test the pointer before using it as text.
    t.LastFirmwareWithoutCloudData = m == 16 ? "V1.00.21" : nullptr;
    return t;
}

// Expands to one MakeTraits call per index, in order, so position equals index and the table grows
// with kDeviceModelCount.
template <size_t... I>
constexpr std::array<ModelTraits, sizeof...(I)> MakeTraitRows(std::index_sequence<I...>) {
    return {MakeTraits(static_cast<int>(I))...};
}

constexpr auto kModelTraits = MakeTraitRows(std::make_index_sequence<kDeviceModelCount>{});
// -1 is named in no list, which makes this the row of an unlisted model.
constexpr ModelTraits kOtherModelTraits = MakeTraits(-1);

// CAN FD USB loggers by their configuration read, then the INI loggers of the
// two USB families by the type their configuration names.
constexpr int kUsbDetectionOrder[] = {22, 23, 24, 0, 1};

}  // namespace

// Returns a usable reference for any index, including negative ones. The range check must precede
// the cast, which would turn -1 into a huge subscript.
const ModelTraits& GetModelTraits(int index) {
    return ValidIndex(index) ? kModelTraits[static_cast<size_t>(index)] : kOtherModelTraits;
}

std::span<const int> UsbDetectionOrder() { return kUsbDetectionOrder; }

// Per-model flags ---------------------------------------------------------------

namespace {

// Three patterns result: all zeros for the two menu entries, 1 1 1 0 0 for indexes 1 and 5, and
// five ones for the other models.
constexpr ModelFlagRow MakeFlagRow(int index) {
    const bool entry = index == kNetworkDeviceEntry || index == kCloudDeviceEntry;
    const bool gated = !(entry || index == 1 || index == 5);
    const BYTE base = entry ? 0 : 1;
    const BYTE g = gated ? 1 : 0;
    return ModelFlagRow{index, {base, base, base, g, g}};
}

template <size_t... I>
constexpr std::array<ModelFlagRow, sizeof...(I)> MakeFlagRows(std::index_sequence<I...>) {
    return {MakeFlagRow(static_cast<int>(I))...};
}

constexpr auto kModelFlagRows = MakeFlagRows(std::make_index_sequence<kDeviceModelCount>{});

// Searched by family, and the first match wins, so a row with real values must stay ahead of the
// zero rows. The network families have no row, which is how their models come to have no USB
// device type.
constexpr std::array<ModelFamilyUsbRow, kModelFamilyUsbRows> kFamilyUsbRows = {{
    {FamilyUsbIni, 32, {0x171c0eb0, 0xb7f0, 0x44c7, {0x99, 0x7e, 0x03, 0x15, 0xc9, 0xa7, 0x95, 0x80}}},
    {FamilyMiniUsbIni, 33, {0xd1faf801, 0x20b0, 0x407a, {0x80, 0xd3, 0x40, 0x60, 0x2b, 0xa2, 0x14, 0xa6}}},
    {FamilyFdUsbJson, 77, {0x9e8cc0e5, 0x14ee, 0x4f90, {0xb5, 0x5c, 0xb2, 0xcb, 0x94, 0x5c, 0x1a, 0xc7}}},
    // The last two rows are never the first match of a family.
    {FamilyUsbIni, 0, {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
    {FamilyUsbIni, 0, {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}}},
}};

// One element longer than kDevTypeCodeRows. The searches below stop before the end row, and must:
// its code is 0, which is also what DetectJsonConfigFileType passes for a DevType that is no
// number, and a match would yield model 128.
constexpr std::array<DevTypeCodeRow, kDevTypeCodeRows + 1> kDevTypeCodes = {{
    {3, 3, "TERVIX-KD2", "tervix-kgx"},
    {4, 4, "TERVIX-KD1", "tervix-kgx"},
    {7, 7, "TERVIX-KD3", "tervix-kgx"},
    {15, 107, "TERVIXFD-PB2", "can-common"},
    {16, 108, "TERVIXFD-PB1", "can-common"},
    {17, 111, "TERVIXFD-PC2", "can-common"},
    {18, 113, "TERVIXFD-PD1", "can-common"},
    {19, 114, "TERVIXFD-PD2", "can-common"},
    {20, 115, "TERVIXFD-PE2", "can-common"},
    {21, 116, "TERVIXFD-PF2", "can-common"},
    {22, 50, "TERVIXFD-PA3", "can-common"},
    {23, 52, "TERVIXFD-PA2", "can-common"},
    {24, 51, "TERVIXFD-PA1", "can-common"},
    {128, 0, "", ""},
}};

}  // namespace

const ModelFlagRow* GetModelFlagRow(int index) {
    return ValidIndex(index) ? &kModelFlagRows[index] : nullptr;
}

// Valid flags are 0..4, the width of a row. An index or flag outside its range reads as 0, the
// same as a cleared flag: index 5 gives 1 for flag 2 and 0 for flag 3.
int GetModelFlag(int index, int flag) {
    const ModelFlagRow* row = GetModelFlagRow(index);
    if (!row || flag < 0 || flag >= 5) return 0;
    return row->Flag[flag];
}

bool DeviceInterfaceGuid::IsNull() const {
    if (Data1 || Data2 || Data3) return false;
    for (std::uint8_t b : Data4)
        if (b) return false;
    return true;
}

const std::array<ModelFamilyUsbRow, kModelFamilyUsbRows>& GetModelFamilyUsbTable() { return kFamilyUsbRows; }

// Goes from the index to its family and from there to the first row of that family. Null therefore
// means either an unknown index or a family without USB access.
const ModelFamilyUsbRow* FindModelUsbRow(int index) {
    const DeviceModelInfo* info = FindDeviceModel(index);
    if (!info) return nullptr;
    for (const ModelFamilyUsbRow& row : kFamilyUsbRows)
        if (row.Family == info->Row().Family) return &row;
    return nullptr;
}

// Models of one family share the value: 1 and 5 both give 33, and 22 gives 77. Network models such
// as 8 have no row and give 0.
DWORD GetModelDeviceType(int model) {
    if (model < 0 || model >= kDeviceModelCount) return 0;
    const ModelFamilyUsbRow* row = FindModelUsbRow(model);
    return row ? static_cast<DWORD>(row->UsbDevType) : 0;
}

const std::array<DevTypeCodeRow, kDevTypeCodeRows + 1>& GetDevTypeCodeTable() { return kDevTypeCodes; }

// Codes and indexes are different numbers: 107 is model 15, and 51 is model 24 while 52 is 23.
// `model` may be null to ask only whether the code is known, and it is untouched when the result
// is 0.
int GetModelByCloudTypeCode(int code, int* model) {
    for (int i = 0; i < kDevTypeCodeRows; ++i) {
        if (kDevTypeCodes[i].Code == code) {
            if (model) *model = kDevTypeCodes[i].Index;
            return 1;
        }
    }
    return 0;
}

// Null is a normal answer for a real model too: 0, for example, has no row in the code table.
const DevTypeCodeRow* FindDevTypeCodeRow(int index) {
    for (int i = 0; i < kDevTypeCodeRows; ++i)
        if (kDevTypeCodes[i].Index == index) return &kDevTypeCodes[i];
    return nullptr;
}

// Connection kinds ----------------------------------------------------------------

namespace {

// A column a row does not name holds its default: false, None, the first form.
constexpr ConnectionKindRow kConnectionKindRows[] = {
    // Also what an unknown kind answers.
    {.Kind = DevConnNone, .MenuEntry = kNetworkDeviceEntry},
    {.Kind = DevConnUsb,
     .OpensDevices = true,
     .Families = 1u << FamilyUsbIni | 1u << FamilyMiniUsbIni | 1u << FamilyFdUsbJson,
     .RestoresFactory = true,
     .Password = DevicePasswordGate::StateWord,
     .ConfigRead = JsonConfigRead::WholeImage,
     .ChecksFirmware = true},
    {.Kind = DevConnTervixNet,
     .MenuEntry = kNetworkDeviceEntry,
     .Address = DeviceAddress::Ip,
     .Families = 1u << FamilyNetIni,
     .NetworkSettings = true,
     .ConfigFromDevice = true,
     .RestoresFactory = true,
     .WritesFactoryConfigWhenRefused = true,
     .Versions = BoardVersionForm::BcdAndBuildByte,
     .ChecksFirmware = true},
    {.Kind = DevConnTervixFdNet,
     .MenuEntry = kNetworkDeviceEntry,
     .Address = DeviceAddress::Ip,
     .Families = 1u << FamilyFdNetJson,
     .NetworkSettings = true,
     .ConfigFromDevice = true,
     .RestoresFactory = true,
     .Password = DevicePasswordGate::EachCommand,
     .ConfigRead = JsonConfigRead::WholeImage,
     .Versions = BoardVersionForm::BcdAndBuildWords,
     .DeviceFiles = true,
     .RestartCommand = true},
    {.Kind = DevConnCloud,
     .MenuEntry = kCloudDeviceEntry,
     .Address = DeviceAddress::CloudId,
     // The models with the cloud service (column 15) are of these families.
     .Families = 1u << FamilyUsbIni | 1u << FamilyNetIni | 1u << FamilyFdNetJson | 1u << FamilyFdUsbJson,
     .ConfigFromDevice = true,
     .ConfigRead = JsonConfigRead::SizeThenImage,
     .Versions = BoardVersionForm::VersionWords,
     .CloudAccount = true,
     .ConfirmsRecordingCommands = true,
     .LinkSettingsReadOnly = true,
     .CancelsFirmwareUpdate = true,
     .EndsFirmwareTransferItself = true,
     // The upgrade ends with the device's answer to the result query.
     .ChecksFirmware = true},
};

}  // namespace

const ConnectionKindRow& GetConnectionKind(int kind) {
    for (const ConnectionKindRow& row : kConnectionKindRows)
        if (row.Kind == kind) return row;
    // An unknown kind gets the first row, so DevConnNone must remain at the top of the table.
    return kConnectionKindRows[0];
}

std::span<const ConnectionKindRow> ConnectionKinds() { return kConnectionKindRows; }

// `Families` has one bit per family number. For USB the bits 0, 1 and 4 make 19: family 4 gives 19
// >> 4 = 1, reached; family 2 gives 19 >> 2 = 4, whose low bit is 0, not reached. Over the cloud,
// model 0 passes the family test but fails on its cloud column, while model 3 passes both.
bool ConnectionKindRow::Reaches(int model) const {
    if (!IsDeviceModel(model)) return false;
    const int family = GetModelFamily(model);
    // The range is checked first because shifting by a negative or too large count is undefined.
    if (family < 0 || family >= FamilyUnknown || (Families >> family & 1u) == 0) return false;
    // The cloud account holds only the models that offer the cloud service.
    return !CloudAccount || FindDeviceModel(model)->Row().HasCloud != 0;
}

// A kind with a fixed entry ignores the model. Otherwise a model of a network family is shown
// under the network entry and any other stands for itself: 8 gives kNetworkDeviceEntry, 3 gives 3.
// An index without a row comes back unchanged, so the result is not proof of a valid model.
int DeviceMenuEntry(int model, int kind) {
    const ConnectionKindRow& row = GetConnectionKind(kind);
    if (!row.ChosenByModel()) return row.MenuEntry;
    const int family = FindDeviceModel(model) ? GetModelFamily(model) : FamilyUnknown;
    return family == FamilyNetIni || family == FamilyFdNetJson ? kNetworkDeviceEntry : model;
}

/*
 * Keeps the configuration pages, builds them on demand and passes load, save, language and close
 * requests on to them. A page id is checked against a constant table, then built by its registered
 * factory or as an empty titled page, given to the host and remembered in m_pages. That map holds
 * QPointers, so a widget destroyed elsewhere reads as null and can be built again. Factories have
 * to be registered before their page is first needed, and RegisterAllPages has to open the
 * registry before a page can be built.
 */
#include "app/shell/navigation/PageManager.h"

#include "app/kit/FormPage.h"
#include "app/shell/navigation/ModuleTable.h"
#include "app/config/DeviceCfgMgr.h"
#include "app/config/DeviceModelInfo.h"

#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace {

// The order matters and is not by id: EnsureModelPages builds in this order. Ids 11, 27 and 31
// have a module row but no page row, so EnsurePage returns null for them.
constexpr PageRow kPages[] = {
    {10, "CCanSettings", 101},           {15, "CLinPage", 106},
    {16, "CDiPage", 107},                {17, "CDoPage", 108},
    {12, "CCanFilter", 103},             {13, "CCanTrigger", 104},
    {14, "CDataConverter", 105},         {18, "CCanSettingsKB0", 111},
    {20, "CCanTriggerKB0", 110},         {19, "CCanFilterKB0", 109},
    {21, "CDiPageKB0", 112},             {40, "CWIFIConfig", 2027},
    {23, "CSmsConfig", 166},             {24, "CGpsSettings", 165},
    {22, "CFirmwareUpdate", 164},        {25, "CNetworkConfig", 167},
    {26, "CStorageUseConfig", 168},      {28, "CGPSTrackOnline", 2006},
    {29, "CNetTransferConfig", 2007},    {30, "CCANSettingsNet", 2009},
    {32, "CNetDeviceData", 2012},        {33, "CQvxCouldConfig", 2013},
    {34, "CFlipOverRecordConfig", 2015}, {35, "CUsbDataTransfer", 2016},
    {36, "CCanFilterNetDev", 2018},      {37, "CAutoSendConfig", 2019},
    {38, "CDataDetectConfig", 2020},     {39, "CTimeoutDetectConfig", 2021},
    {41, "CP32960Config", 2028},         {42, "CStateReportConfig", 2041},
    {43, "CCANFDDeviceInfo", 2029},      {44, "CCANFDCanSettings", 2030},
    {45, "CCANFDRecorder", 2035},        {52, "CCANFDRecordMode", 2040},
    {46, "CCANFDFilter", 2031},          {47, "CCANFDForwarder", 2033},
    {48, "CCANFDCloud", 2034},           {49, "MQTTSetting", 209},
    {50, "LowPowerSetting", 247},        {51, "CCANFDNet", 2032},
    {53, "CCANFDTrigger", 2044},         {54, "CCANFDLINSettings", 2065},
    {55, "CFileTransferConfig", 2069},   {56, "CCANFDCascadeSettings", 2070},
    {57, "SignalRecordSetting", 228},
};
static_assert(std::size(kPages) == 45);

// A local static is constructed on first use, so factories can be registered without regard to the
// initialisation order of other globals. The map keeps the ids ascending, which RegisteredPageIds
// relies on.
std::map<int, PageFactory>& Factories() {
    static std::map<int, PageFactory> factories;
    return factories;
}

// A page whose module has not been built into the program: its title and nothing else.
class CEmptyPage : public CFormPage {
public:
    CEmptyPage(int pageId, int templateId, QWidget* parent) : CFormPage(pageId, templateId, parent) {
        auto* layout = new QVBoxLayout(this);
        m_title = new QLabel(this);
        m_title->setObjectName(QStringLiteral("PageTitle"));
        QFont f = m_title->font();
        // Scaled from the label's own font, so the title follows the application font: 10 points
        // become 14.
        f.setPointSizeF(f.pointSizeF() * 1.4);
        f.setBold(true);
        m_title->setFont(f);
        layout->addWidget(m_title, 0, Qt::AlignLeft | Qt::AlignTop);
        layout->addStretch(1);
        // Has to come after m_title is created, since UpdateLanguage writes to it. Called from a
        // constructor, it runs this class's version.
        UpdateLanguage();
    }
    void UpdateLanguage() override {
        CFormPage::UpdateLanguage();
        m_title->setText(PageTitle(PageId()));
    }

private:
    QLabel* m_title;
};

}  // namespace

std::span<const PageRow> GetPageTable() { return kPages; }

const PageRow* FindPageRow(int pageId) {
    for (const PageRow& row : kPages)
        if (row.pageId == pageId) return &row;
    return nullptr;
}

// Ids outside the page table are refused, which keeps the factory map a subset of the table. Pages
// that are already built stay as they are.
bool RegisterPageFactory(int pageId, PageFactory factory) {
    if (!FindPageRow(pageId)) return false;
    if (factory) Factories()[pageId] = std::move(factory);
    else Factories().erase(pageId);
    return true;
}

std::vector<int> RegisteredPageIds() {
    std::vector<int> ids;
    for (const auto& [id, factory] : Factories()) ids.push_back(id);
    return ids;
}

// Works without an open registry and does not enter the page in m_pages or give it to the host;
// the caller looks after the new widget. Unlike EnsurePage it makes no empty page.
QWidget* CreateRegisteredPage(int pageId, QWidget* parent) {
    auto it = Factories().find(pageId);
    return it == Factories().end() ? nullptr : it->second(parent);
}

QString PageTitle(int pageId) { return QString::fromStdWString(GetModuleName(pageId)); }

CPageManager& CPageManager::GetInstance() {
    static CPageManager instance;
    return instance;
}

void CPageManager::RegisterAllPages(IPageHost* host) {
    // A second call keeps the first host until Clear runs. A page entered through RegisterPage
    // also counts as open, so the host has to be set before that.
    if (HasPages()) return;
    m_open = true;
    m_host = host;
}

// The lookup comes first, which keeps a page unique, and a destroyed page falls through to be
// built anew. A factory that returns null is treated like a missing one. The host takes the page
// before it is entered in m_pages, so GetPage does not find it yet during AddPageFrame.
QWidget* CPageManager::EnsurePage(int pageId) {
    if (QWidget* page = GetPage(pageId)) return page;
    const PageRow* row = FindPageRow(pageId);
    if (!m_open || !row) return nullptr;
    auto it = Factories().find(row->pageId);
    QWidget* page = it != Factories().end() ? it->second(nullptr) : nullptr;
    if (!page) page = new CEmptyPage(row->pageId, row->templateId, nullptr);
    // A name set by the page itself wins; otherwise page 40 is named "40".
    if (page->objectName().isEmpty()) page->setObjectName(QString::number(row->pageId));
    if (m_host) m_host->AddPageFrame(row->pageId, page, PageTitle(row->pageId));
    RegisterPage(row->pageId, page);
    return page;
}

void CPageManager::EnsureModelPages(int model) {
    const DeviceModelInfo* info = (model >= 0 && model < kDeviceModelCount) ? FindDeviceModel(model) : nullptr;
    if (!info) return;
    const std::vector<int>& ids = info->PageIds();
    // In the table's order, all before any loads: a page that tells the others
    // about its sources finds them listening.
    for (const PageRow& row : kPages)
        if (std::find(ids.begin(), ids.end(), row.pageId) != ids.end()) EnsurePage(row.pageId);
}

BOOL CPageManager::RegisterPage(int pageId, QWidget* page) {
    if (pageId >= kPageIdLimit || !page) return FALSE;
    m_pages[pageId] = page;
    return TRUE;
}

// Only the entries go; the widgets are not deleted here. RegisterAllPages can open the registry
// again afterwards.
void CPageManager::Clear() {
    m_pages.clear();
    m_host = nullptr;
    m_open = false;
}

BOOL CPageManager::ShowPage(int pageId) {
    QWidget* page = EnsurePage(pageId);
    if (!page || !m_host) return FALSE;
    return m_host->ShowPageFrame(page);
}

template <class F>
void CPageManager::ForModelPages(int model, F&& f) {
    const DeviceModelInfo* info = (model >= 0 && model < kDeviceModelCount) ? FindDeviceModel(model) : nullptr;
    if (!info) return;
    const std::vector<int>& ids = info->PageIds();
    for (const auto& [id, page] : m_pages) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
        if (auto* form = dynamic_cast<IFormViewInterface*>(page.data())) f(*form);
    }
}

void CPageManager::LoadPages(int model) {
    EnsureModelPages(model);
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCfg(model);
    ForModelPages(model, [cfg](IFormViewInterface& p) {
        // One page serves several models, so it is given this model's settings before each load or
        // save; otherwise it could work on those of the model used before.
        p.SetCfg(cfg);
        p.LoadConfig();
    });
}

void CPageManager::SavePages(int model) {
    IDeviceCfg* cfg = CDeviceCfgMgr::GetInstance()->GetCfg(model);
    ForModelPages(model, [cfg](IFormViewInterface& p) {
        p.SetCfg(cfg);
        p.SaveConfig();
    });
}

// The pages stay registered and keep their widgets; only their Release is called.
void CPageManager::ReleasePages() {
    for (const auto& [id, page] : m_pages)
        if (auto* form = dynamic_cast<IFormViewInterface*>(page.data())) form->Release();
}

void CPageManager::UpdatePagesLanguage() {
    for (const auto& [id, page] : m_pages) {
        if (auto* form = dynamic_cast<IFormViewInterface*>(page.data())) form->UpdateLanguage();
        // The tab title belongs to the host, so it is renewed separately, even for a page without
        // the form interface.
        if (page && m_host) m_host->SetPageTitle(page, PageTitle(id));
    }
}

BOOL CPageManager::CanCloseAllPages() {
    for (const auto& [id, page] : m_pages)
        if (auto* form = dynamic_cast<IFormViewInterface*>(page.data()); form && !form->CanClose()) return FALSE;
    return TRUE;
}

BOOL CPageManager::IsSamePageGroup(const QWidget* a, const QWidget* b) const {
    // Tested first, so equal pointers match even when they are not registered.
    if (a == b) return TRUE;
    bool foundA = false, foundB = false;
    for (const auto& [id, page] : m_pages) {
        if (page == a) foundA = true;
        if (page == b) foundB = true;
    }
    return (foundA && foundB) ? TRUE : FALSE;
}

QWidget* CPageManager::GetPage(int pageId) const {
    auto it = m_pages.find(pageId);
    return it == m_pages.end() ? nullptr : it->second.data();
}

IFormViewInterface* CPageManager::GetPageInterface(int pageId) const {
    return dynamic_cast<IFormViewInterface*>(GetPage(pageId));
}

std::vector<int> CPageManager::GetPageIds() const {
    std::vector<int> ids;
    for (const auto& [id, page] : m_pages)
        if (page) ids.push_back(id);
    return ids;
}

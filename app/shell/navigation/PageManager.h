#pragma once
// The registry of the configuration pages. Every page exists once for the
// life of the main frame, shown as a tab while it is the current one. The
// registry drives IFormViewInterface on the pages of a device model. Page
// modules hand their factory to the registry by an explicit call at start-up
// (RegisterPageFactory); a page without one shows as an empty page with its
// title.
#include "app/kit/IFormViewInterface.h"
#include "platform/WinTypes.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <span>
#include <vector>

// Page ids are 10..57; 58 and above name no page.
constexpr int kPageIdLimit = 58;

// One registered page: its id, its class and its form template.
struct PageRow {
    int pageId;
    const char* className;
    int templateId;
};
// The 45 pages in registration order (the order of their tabs).
std::span<const PageRow> GetPageTable();
const PageRow* FindPageRow(int pageId);

// Builds the page widget (a QWidget that implements IFormViewInterface).
using PageFactory = std::function<QWidget*(QWidget* parent)>;
// Installs (null: removes) the factory of a page id; pages created afterwards use it.
bool RegisterPageFactory(int pageId, PageFactory factory);
// The page ids that have a factory, ascending (what the generic page tests walk).
std::vector<int> RegisteredPageIds();
// A new page from the registered factory; null without one.
QWidget* CreateRegisteredPage(int pageId, QWidget* parent);

// Where the pages live: the main frame's tab area.
class IPageHost {
public:
    virtual ~IPageHost() = default;
    // Takes the page as a hidden tab with the title.
    virtual void AddPageFrame(int pageId, QWidget* page, const QString& title) = 0;
    virtual void SetPageTitle(QWidget* page, const QString& title) = 0;
    // Shows the page's tab and hides the other pages' tabs.
    virtual BOOL ShowPageFrame(QWidget* page) = 0;
};

// Every page of the table belongs to the registry from RegisterAllPages on,
// but a page is built only when it is first needed: when its model's pages
// load, or when it is shown. Building all 45 pages with all their channel
// dialogs at start-up held the first window back for more than a second, for
// pages of models the user may never choose. A page once built lives as long
// as the registry; pages never built have nothing to save, close or re-text.
class CPageManager {
public:
    static CPageManager& GetInstance();

    // Opens the registry on the host that takes the pages as they are built.
    // Nothing when it is open already.
    void RegisterAllPages(IPageHost* host);
    // Enters a page; FALSE for an id of 58 or more or a missing page.
    BOOL RegisterPage(int pageId, QWidget* page);
    bool HasPages() const { return m_open || !m_pages.empty(); }
    // Forgets every page and the host (the host went away).
    void Clear();

    // Builds the page, hands it to the host and keeps it, unless it exists;
    // null for an id the table does not have or before RegisterAllPages.
    QWidget* EnsurePage(int pageId);
    // Builds every missing page of the model's page list, in the table's order.
    void EnsureModelPages(int model);

    BOOL ShowPage(int pageId);
    // Load or save the pages of a model's page list (models 0..24), in
    // ascending page-id order. Loading builds the model's pages first; saving
    // leaves pages that were never built alone.
    void LoadPages(int model);
    void SavePages(int model);
    void ReleasePages();
    void UpdatePagesLanguage();
    // FALSE as soon as one page refuses; the rest are not asked.
    BOOL CanCloseAllPages();
    // TRUE when a equals b or both are registered pages.
    BOOL IsSamePageGroup(const QWidget* a, const QWidget* b) const;

    // Pages that were built (null for one that was not).
    QWidget* GetPage(int pageId) const;
    IFormViewInterface* GetPageInterface(int pageId) const;
    std::vector<int> GetPageIds() const;

private:
    CPageManager() = default;
    template <class F>
    void ForModelPages(int model, F&& f);

    std::map<int, QPointer<QWidget>> m_pages;
    IPageHost* m_host = nullptr;
    bool m_open = false;
};

// Title of a page tab: the module name in the current language.
QString PageTitle(int pageId);

/*
 * Ties four page ids to factories that each build the matching filter widget under the parent they
 * are given. Registration constructs no page; a widget comes into being when its factory is
 * called, and every call yields a new one.
 */
#include "app/pages/PageGroups.h"

#include "app/shell/navigation/PageManager.h"
#include "app/pages/filter/CANFDFilter.h"
#include "app/pages/filter/CANFDFilterIds.h"
#include "app/pages/filter/CanFilter.h"
#include "app/pages/filter/CanFilterIds.h"
#include "app/pages/filter/CanFilterKB0.h"
#include "app/pages/filter/CanFilterNetDev.h"
#include "app/pages/filter/IdRangeFilterIds.h"

void RegisterFilterPages() {
    RegisterPageFactory(IDD_CANFILTER_PAGE, [](QWidget* parent) { return new CCanFilter(parent); });
    RegisterPageFactory(IDD_CANFILTER_KB0_PAGE, [](QWidget* parent) { return new CCanFilterKB0(parent); });
    RegisterPageFactory(IDD_CANFILTER_NET_PAGE, [](QWidget* parent) { return new CCanFilterNetDev(parent); });
    RegisterPageFactory(IDD_CANFD_FILTER_PAGE, [](QWidget* parent) { return new CCANFDFilter(parent); });
}

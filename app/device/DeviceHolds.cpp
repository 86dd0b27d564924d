/*
 * Keeps the list of holds on the device and announces changes on the event bus. Take appends a
 * numbered entry and Release erases the entry with that number, so holds may end in any order;
 * both then publish what the list says now. The list and the counter have no lock, so calls must
 * stay on one thread.
 */
#include "app/device/DeviceHolds.h"

#include "foundation/EventBus.h"
#include "foundation/LangResource.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace {

struct Holder {
    std::uint64_t id = 0;
    UINT job = 0;
};

// In the order taken.
std::vector<Holder>& Holders() {
    static std::vector<Holder> holders;
    return holders;
}

std::uint64_t g_lastId = 0;

// Reads the list as it stands, so it must run after the entry was added or erased.
void Tell() { CEventBus::GetInstance().Publish(EVT_DEVICE_BUSY, CDeviceHold::Held() ? 1 : 0, static_cast<int>(CDeviceHold::HeldBy())); }

}  // namespace

CDeviceHold CDeviceHold::Take(UINT job) {
    // Counting starts at 1, which leaves 0 to mean that nothing is held.
    const std::uint64_t id = ++g_lastId;
    Holders().push_back({id, job});
    Tell();
    return CDeviceHold(id);
}

CDeviceHold& CDeviceHold::operator=(CDeviceHold&& other) noexcept {
    if (this != &other) {
        // When other holds an entry, that entry is already in the list, so replacing one hold with
        // another does not announce the device as free in between.
        Release();
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void CDeviceHold::Release() {
    // Zeroed first, so a second Release finds 0 and returns without another event.
    const std::uint64_t id = std::exchange(m_id, 0);
    if (id == 0) return;
    std::erase_if(Holders(), [id](const Holder& h) { return h.id == id; });
    Tell();
}

bool CDeviceHold::Held() { return !Holders().empty(); }

UINT CDeviceHold::HeldBy() {
    const auto& holders = Holders();
    // Jobs 0, 7, 9 in the order taken give 7; once 7 is released they give 9.
    const auto named = std::find_if(holders.begin(), holders.end(), [](const Holder& h) { return h.job != 0; });
    return named == holders.end() ? 0 : named->job;
}

int CDeviceHold::Count() { return static_cast<int>(Holders().size()); }

std::wstring CDeviceHold::HeldText(UINT namedId, UINT unnamedId, std::initializer_list<std::wstring> before) {
    std::vector<std::wstring> values(before);
    const UINT job = HeldBy();
    if (job != 0) values.push_back(LoadLangString(job));
    return FillPlaceholders(LoadLangString(job != 0 ? namedId : unnamedId), values);
}

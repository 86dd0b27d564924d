#pragma once
// The guard of an address control's first field (addresses, gateways and name
// servers; never masks): when the user finishes a first field above 223 it
// becomes 223, 0 or empty becomes 1, and 127 becomes 1 where loopback
// addresses are refused; after such a correction message 1153 is shown in a
// plain box, a notice box (caption 1285) or not at all. Later fields left
// empty become 1 where asked. Text set by code is not checked.
#include <QObject>
#include <QPointer>

#include <array>

class CIpAddressEdit;

struct IpGuardOptions {
    enum class Message { None, Plain, Notice };
    bool refuseLoopback = true;
    bool fillEmptyFields = true;
    Message message = Message::Plain;
};

class CIpFirstOctetGuard : public QObject {
    Q_OBJECT
public:
    // Lives as long as the edit (its parent).
    CIpFirstOctetGuard(CIpAddressEdit* edit, IpGuardOptions options);
    // The user finished editing field index (0..3).
    void FieldDone(int index);

private:
    QPointer<CIpAddressEdit> m_edit;
    IpGuardOptions m_options;
    std::array<bool, 4> m_edited{};      // changed by the user since last checked
    std::array<bool, 4> m_leftEmpty{};   // the user's last edit emptied it
};

// Guards an address control with the options.
void GuardIpAddress(CIpAddressEdit* edit, IpGuardOptions options = {});

#pragma once
// Storage shares: whole percentages of a logger's storage per data source that
// are to add up to 100. One model serves the CAN FD recorder page and the
// classic storage-use page; they differ in their sources, which shares count,
// which are scaled, the order in which the rest of 100 is handed out, and the
// default shares.
#include <cstdint>
#include <vector>

// Data kind of a share. Kinds 0..4 are also the kinds of the source on/off event.
enum StorageKind : int {
    StorageCan = 0,
    StorageLin = 1,
    StorageUart = 2,  // a CAN FD LIN channel run as UART
    StorageDi = 3,
    StorageGps = 4,
    StorageVideo = 6,
    StorageSignal = 7,
    StorageEth = 8,
    StorageBusMirror = 9,
};

// One share as the model holds it.
struct StorageShare {
    StorageKind kind;
    int index = 0;              // channel or input number within the kind
    int value = 0;              // percent as typed (may lie outside 0..100 until scaled)
    bool on = true;             // the source is switched on (a share that is off counts as 0)
    bool countsWhenOff = false; // counted in the total whatever its on state (Ethernet)
    bool scaled = false;        // takes part in the proportional step of the scaling
    bool takesRemainder = false;// may receive the rest of 100 (only while on)
    bool preset = false;        // set by the defaults button
};

// Sources of a recorder page (CAN FD models).
struct RecorderSources {
    int canCount = 0;    // CAN channels (at most 24)
    int uartCount = 0;   // LIN channels that may run as UART (at most 8)
    bool linPresent = false;
    bool gpsPresent = false;
    bool usb = false;    // the USB models have no video, signal, Ethernet or bus-mirror storage
    int ethCount = 0;    // Ethernet channels (at most 12)
};

// Sources of a storage-use page (classic models).
struct StorageUseSources {
    int canCount = 0;  // at most 24
    int linCount = 0;  // 0 or 1
    int diCount = 0;   // rows for DI0 and DI1 below it
    bool gpsPresent = false;
};

class CStorageShareModel {
public:
    // Recorder layout; remainder order GPS, bus mirror, enabled Ethernet, enabled
    // video, LIN, CAN, UART. Defaults CAN 80 / count, UART 10 / count, LIN 10, GPS 10, video 0.
    static CStorageShareModel Recorder(const RecorderSources& sources);
    // The recorder layout of a device type from the model table (USB: types 22..24).
    static CStorageShareModel RecorderForType(int type);
    // Storage-use layout; remainder order GPS, LIN, DI0, DI1, CAN. Defaults CAN 60 /
    // count, LIN 10 / count, DI 20 / count, GPS 10.
    static CStorageShareModel StorageUse(const StorageUseSources& sources);
    // The storage-use layout of a device type from the model table.
    static CStorageShareModel StorageUseForType(int type);

    // The shares, in remainder order.
    const std::vector<StorageShare>& Shares() const { return m_shares; }
    // Whether the layout has the share; value and on state of it (0 / false when absent).
    bool Has(StorageKind kind, int index) const;
    int Value(StorageKind kind, int index) const;
    bool IsOn(StorageKind kind, int index) const;
    // Set value / on state; false when the layout has no such share.
    bool SetValue(StorageKind kind, int index, int value);
    bool SetOn(StorageKind kind, int index, bool on);

    // Sum of the shares that count: those that are on, plus Ethernet whatever its state.
    int Total() const;
    // Scales to 100: each scaled share (0 when off) becomes round(value x 100 / total),
    // halves away from zero; then the rest of 100 goes to the first share in remainder
    // order that is on and stays above 0; an excess that no single share can give
    // up is taken one point at a time from the scaled shares that are on, in
    // remainder order, each keeping at least 1, when together they can give it
    // all. A total of 0 changes nothing.
    void ScaleTo100();
    // The defaults button: preset shares get their default share, then ScaleTo100.
    void ApplyDefaults();
    // Default share of a kind in this layout (10 for a kind the layout does not preset).
    int DefaultShare(StorageKind kind) const;
    // A source was switched on or off (event kind and index): stores the on state and,
    // when switched on with a value of 0, gives it the default share. False when the
    // layout has no share for it (nothing changes).
    bool OnSourceEvent(int kind, int index, bool on);

private:
    struct Preset {
        StorageKind kind;
        int total;
        int count;
    };
    StorageShare* Find(StorageKind kind, int index);
    const StorageShare* Find(StorageKind kind, int index) const;
    void Add(StorageShare share) { m_shares.push_back(share); }

    std::vector<StorageShare> m_shares;
    std::vector<Preset> m_presets;
    bool m_singleRowsAnyIndex = false;  // recorder: the LIN and GPS rows answer every event index
};

// Ethernet channels of a recorder page: 6 for types 19 and 20, else 2.
int EthStorageChannels(int type);
// The recorder treats types 22, 23 and 24 as USB models.
bool IsRecorderUsbModel(int type);
// Whether the storage-use page offers "BLF" beside "CRF": not for types 0, 1, 3, 4, 7, 9.
bool StorageUseOffersBlf(int type);
// round(value x 100 / total), halves away from zero; value when total is 0.
int ScaleShare(std::int64_t value, std::int64_t total);

#pragma once
// What the three INI configurations of the TERVIX family share: the model
// index, the default file, and moving the file form and the device form
// between the object, files and the device manager. Texts leave and enter as
// INI in the legacy code page; files are replaced whole through a temporary
// file, so a save reports success only once the new file is complete.
#include "app/config/ConfigText.h"
#include "app/config/IDeviceCfg.h"
#include "app/config/IniDocument.h"

#include <cstdint>
#include <string>
#include <vector>

class CDeviceCfgIni : public IDeviceCfg {
public:
    explicit CDeviceCfgIni(int typeIndex) : m_type(typeIndex) {}

    int TypeIndex() const { return m_type; }

    int SaveDefault() override;
    int LoadDefault() override;
    bool SaveToFile(const std::wstring& path) override;
    bool LoadFromFile(const std::wstring& path) override;
    std::vector<IniUnreadLine> UnreadLines() const override { return m_unread; }
    bool ExportDeviceFile(const std::wstring& path) override;
    ConfigHeld CheckHeldByDevice() override;
    ConfigHeld CompareHeldImage(const std::string& held) override;

    // The four form converters.
    virtual void WriteFileIni(IniDocument& doc) = 0;
    virtual void ReadFileIni(const IniDocument& doc) = 0;
    virtual void WriteDeviceIni(IniDocument& doc) = 0;
    virtual void ReadDeviceIni(const IniDocument& doc) = 0;

    // The device form as it goes to the device (legacy code page, CR LF);
    // prepares the object for it first (PrepareDeviceForm).
    std::string BuildDeviceImage();
    // The file form as it goes to a file (legacy code page), behind the
    // byte-order mark the file it was read from had.
    std::string BuildFileImage();
    bool HoldsTextChar(wchar_t c, bool encoded) const override;

protected:
    // Adjustments the device form needs in the object itself (none by default).
    virtual void PrepareDeviceForm() {}
    // Writes the device form through the device manager; its result.
    int DownloadImage();
    // Reads the image by size query and read, then the device form; 1 on
    // success, 0 (object unchanged) when the device gives none.
    int UploadBySize();
    // The image the current device holds, as an upload reads it; false when
    // the device gives none. By size query and read unless a family reads otherwise.
    virtual bool ReadHeldImage(std::string& out);
    // Parses an image from the device and reads the device form; false (object
    // unchanged) when the image holds no section of this configuration.
    bool ReadDeviceImage(const std::string& bytes);
    // True when the document holds keys in at least one section that this model
    // writes in either form; anything else is not a configuration of the family.
    bool HoldsOwnSection(const IniDocument& doc);
    // Adds to the unread lines the sections and keys of a document just read
    // that this model does not read, and those its readers asked for that the
    // document lacks (`fileForm`: the file form a save writes now).
    void NoteKeysNotRead(const IniDocument& doc, const IniDocument& fileForm);
    // Names the values of the document read that the configuration holds
    // otherwise, and gives each line of m_unread that names a key the value now held
    // (`own`: the file form a save writes now).
    void NoteValuesHeld(const IniDocument& doc, const IniDocument& own);

    int m_type;

private:
    // The file form's text, without a mark.
    std::string FileText();

    std::vector<IniUnreadLine> m_unread;  // of the last file loaded
    // The written default file as last loaded when it was refused or lines of
    // it were not read: the next save of the defaults keeps it beside
    // (DefaultKeptAsidePath).
    std::wstring m_unreadDefault;
};


// Edits the flag bits of a CAN channel's Mode byte: op 0 sets bit 7, 1
// clears it, 2 sets bit 6, 3 clears it; 1, or 0 for another op.
int ApplyCanModeOp(std::uint8_t& mode, unsigned op);

// Whole-record copies of the item operations: 0 for a null record.
template <class T>
int CopyRecordIn(T& member, const T* in) {
    if (!in) return 0;
    member = *in;
    return 1;
}
template <class T>
int CopyRecordOut(const T& member, T* out) {
    if (!out) return 0;
    *out = member;
    return 1;
}

// The INI text of a document in the legacy code page.
std::string IniToLegacyBytes(const IniDocument& doc);
// Parses legacy-code-page bytes into the document (a leading byte-order mark
// is no text, every other byte is kept: ConfigTextToWide); a value ends at an
// LF that ended its line alone (so that its key is written again). Whether the
// bytes began with the mark.
bool IniFromLegacyBytes(const std::string& bytes, IniDocument& doc);
// Replaces the file with the document's text; false (file untouched) on failure.
bool WriteIniFile(const std::wstring& path, const IniDocument& doc);
// False when the file cannot be read or is larger than any configuration;
// `mark`: whether it began with a byte-order mark.
bool ReadIniFile(const std::wstring& path, IniDocument& doc, bool* mark = nullptr);

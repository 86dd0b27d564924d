#pragma once
// An IPv4 address as four number fields of 0 to 255 with dots between them;
// a field left empty stays empty and reads as 0.
// The address as a number has the first field in the high byte. Typing a dot
// or the third digit moves on to the next field; backspace in an empty field
// goes back.
#include <QWidget>

#include <array>
#include <cstdint>

class CRangeNumber;

class CIpAddressEdit : public QWidget {
    Q_OBJECT
public:
    explicit CIpAddressEdit(QWidget* parent = nullptr);

    void SetAddress(std::uint32_t address);
    std::uint32_t Address() const;
    // "a.b.c.d"; false (nothing changed) when the text is no address.
    bool SetText(const QString& text);
    QString Text() const;
    // True when every field is empty.
    bool IsBlank() const;
    void Clear();
    CRangeNumber* Field(int i) const { return m_fields[static_cast<size_t>(i)]; }

signals:
    void AddressChanged();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::array<CRangeNumber*, 4> m_fields{};
};

#pragma once
// Page 15: the one LIN channel of the classic loggers (enable, bit rate, data
// length). Switching it tells the other pages whether LIN is a source.
#include "app/kit/FormPage.h"

// The channel's values as the page edits them (channel 0 of the configuration).
struct LinPageValues {
    int Enable = 0;
    int Baud = 0;
    int DataLen = 0;
};

class CLinPage : public CFormPage {
    Q_OBJECT
public:
    explicit CLinPage(QWidget* parent = nullptr);

    void LoadConfig() override;
    void SaveConfig() override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override { return Fields().Rows(); }

    static const CFieldTable<LinPageValues>& Fields();

private:
    void PublishSource();
};

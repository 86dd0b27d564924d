#pragma once
// Pages 16 and 21: the digital inputs of the classic loggers, each enabled
// and given a function (simulated key or recorded input with its interval).
// Page 16 edits DI0 and DI1 and tells the storage pages whether each input
// is a recorded source; page 21 (the mini logger) edits DI0 alone and tells
// nobody.
#include "app/config/IniIoSections.h"
#include "app/kit/FormPage.h"

class CDiPage : public CFormPage {
    Q_OBJECT
public:
    explicit CDiPage(QWidget* parent = nullptr) : CDiPage(false, parent) {}

    void LoadConfig() override;
    void SaveConfig() override;
    void UpdateLanguage() override;
    std::vector<std::string> KeysChangedOnLoad() const override;
    std::vector<FieldInfo> BoundFields() const override;

    // The rows of DI0 and of DI1.
    static const CFieldTable<DiInputCfg>& Fields(int di);

protected:
    CDiPage(bool mini, QWidget* parent);

private:
    int Inputs() const { return m_mini ? 1 : 2; }
    std::span<const ComboItem> Functions() const;
    void FillFunctions();
    void PublishSource(int di);
    void ApplyFunctionRule(int di);

    bool m_mini;
    bool m_di1Shown = false;
};

class CDiPageKB0 : public CDiPage {
    Q_OBJECT
public:
    explicit CDiPageKB0(QWidget* parent = nullptr) : CDiPage(true, parent) {}
};

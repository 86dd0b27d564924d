#pragma once
// The GPX files of a folder, to be chosen (check boxes, all checked at start)
// and put in order; after OK the caller takes the checked paths from top to
// bottom.
#include "app/kit/BaseDlg.h"

#include <string>
#include <vector>

class CReportList;

class CDialogGPXFileSelection : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogGPXFileSelection(std::vector<std::wstring> paths, QWidget* parent = nullptr);

    const std::vector<std::wstring>& Chosen() const { return m_chosen; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    void accept() override;

private:
    void Move(int by);
    void Renumber();

    std::vector<std::wstring> m_paths;
    std::vector<std::wstring> m_chosen;
    CReportList* m_list = nullptr;
    bool m_allChecked = true;
};

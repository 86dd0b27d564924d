#pragma once
// The data of a timed-send frame as variables: a list of up to 16 variables
// and a track that shows them over the 64 data bits, where blocks are moved
// and resized with the mouse. Constructed with the stored text; after IDOK
// GetText gives the new one.
#include "app/config/DataVariable.h"
#include "app/kit/BaseDlg.h"
#include "app/kit/ListEditor.h"

#include <string>
#include <vector>

class CDataVarTrack;

class CDialogCANDataWithVar : public CBaseDlg {
    Q_OBJECT
public:
    explicit CDialogCANDataWithVar(const std::wstring& text, QWidget* parent = nullptr);

    // Text -> variables (pieces that do not read are dropped).
    void LoadText(const std::wstring& text);
    std::wstring GetText() const;
    const std::vector<DataVariableField>& Variables() const { return m_vars; }

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;

private:
    void RebuildTrack();
    void OnBlockChanged(int row, int start, int length);
    void OnOK();

    std::vector<DataVariableField> m_vars;
    CListEditor<DataVariableField> m_editor;
    CDataVarTrack* m_track = nullptr;
};

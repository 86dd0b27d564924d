#pragma once
// The MAT export's signal selection (template 186): DBC files loaded into a
// codec, their messages and signals as a tree with check boxes, the protocol
// and an optional time step. The dialog edits a copy of the selection; the
// caller takes Info() after OK. A browse makes a new codec: the copy holds
// it, so Cancel drops it and the caller's codec stays as it was.
#include "app/convert/MatSettingInfo.h"
#include "app/kit/BaseDlg.h"

#include <memory>
#include <vector>

class CCheckTree;

class CMatFileSettingDialog : public CBaseDlg {
    Q_OBJECT
public:
    // codec: the DBC library a browse loads the chosen files with.
    explicit CMatFileSettingDialog(std::shared_ptr<ISigCodecApi> codec, QWidget* parent = nullptr);
    ~CMatFileSettingDialog() override;

    void SetInfo(const MatSettingInfo& info) { m_info = info; }
    const MatSettingInfo& Info() const { return m_info; }

    // The tree as the user left it (empty before it was filled).
    std::vector<MatTreeMessage> TreeState() const;

protected:
    void BuildDialog() override;
    BOOL OnDialogInit() override;
    BOOL OnDialogDestroy() override;
    void accept() override;

private:
    void FillTree();
    void Browse();
    void WriteControls();
    void ShowStepControls();

    std::shared_ptr<ISigCodecApi> m_codec;
    MatSettingInfo m_info;
    CCheckTree* m_tree = nullptr;
    bool m_filled = false;
};

#pragma once
// The bit-cell report of the acceptance editors: a header row of bit names on
// light blue, then one row per data row with a small button per bit whose
// caption is "X", "0" or "1"; a click on an editable bit cycles it. Groups of
// bits are set apart by narrow separator columns. The rows it holds are what
// the editor dialogs hand to their callers.
#include "app/pages/logic/AccMaskCells.h"

#include <QTableWidget>

#include <vector>

class QPushButton;

class CReportByteAccMaskEdit : public QTableWidget {
    Q_OBJECT
public:
    explicit CReportByteAccMaskEdit(QWidget* parent = nullptr);

    // The layout; takes effect at the next Rebuild.
    void SetGroups(std::vector<AccMaskGroup> groups) { m_groups = std::move(groups); }
    const std::vector<AccMaskGroup>& Groups() const { return m_groups; }
    // n rows with empty names and eight "X" values.
    void ResetRows(int n) { m_rows.ResetRows(n); }
    CAccMaskRows& Rows() { return m_rows; }
    const CAccMaskRows& Rows() const { return m_rows; }

    // Columns and records from the groups and rows.
    void Rebuild();
    // Copies a row's values into its buttons, or the buttons' captions (first
    // character) back into the row; false for a row without a record or a row.
    bool SetRowValues(int row, const std::vector<std::wstring>& values);
    bool ReadRowValues(int row);

    // The flattened cells of the current layout (separators included).
    const std::vector<AccMaskCell>& Cells() const { return m_cells; }
    // The button of data row `row` and flattened cell `cell`; null for a separator or out of range.
    QPushButton* CellButton(int row, size_t cell) const;
    QSize sizeHint() const override;

    static constexpr int kNameWidth = 50;
    static constexpr int kCellWidth = 22;
    static constexpr int kSeparatorWidth = 10;
    static constexpr int kButtonWidth = 20;

signals:
    // After a click on an editable cell was handled.
    void CellClicked(int row, int cell);

protected:
    // A click on the cell of a data row: cycle the caption, read the row back.
    virtual void OnCellClicked(int row, size_t cell);

private:
    std::vector<AccMaskGroup> m_groups;
    std::vector<AccMaskCell> m_cells;
    CAccMaskRows m_rows;
};

class CBaseDlg;
// Lays out a bit editor dialog: the report, the template's note (noteId 0: none),
// OK and Cancel, which both just close it.
void LayoutAccMaskDialog(CBaseDlg& dialog, CReportByteAccMaskEdit* report, int noteId);

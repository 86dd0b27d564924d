#pragma once
// The first pane of the main window's status bar. A text longer than the pane
// is cut with an ellipsis and shown whole in the pane's tip: the pane never asks
// for more room than the window has, so a long text cannot widen the window.
// The text is kept as the way to make it, so a language switch makes it again.
#include <QLabel>

#include <functional>

class CStatusLine : public QLabel {
    Q_OBJECT
public:
    using Maker = std::function<QString()>;

    explicit CStatusLine(QWidget* parent = nullptr);

    // Shows what the maker gives now, and again after each Retext.
    void Show(Maker maker);
    // A text that stays as it is in every language (empty: nothing).
    void ShowFixed(const QString& text);
    // Makes the text again (the language changed).
    void Retext();
    // The text whole, as made; text() is that too.
    QString FullText() const { return text(); }
    // Whether the pane shows less than the whole text.
    bool IsElided() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetWhole(const QString& text);
    QString Shown() const;
    Maker m_maker;
};

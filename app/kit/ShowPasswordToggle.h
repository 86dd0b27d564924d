#pragma once
// A "show password" check box over several password edits: while it is
// ticked the edits show plain text, otherwise each shows the echo mode it had
// when the toggle was made. The edits follow the box also when code sets it.
#include <QLineEdit>
#include <QObject>
#include <QPointer>

#include <utility>
#include <vector>

class QAbstractButton;

class CShowPasswordToggle : public QObject {
    Q_OBJECT
public:
    // Lives as long as the box (its parent).
    CShowPasswordToggle(QAbstractButton* box, std::vector<QLineEdit*> edits);
    // Sets the edits by the box now.
    void Apply();

private:
    QPointer<QAbstractButton> m_box;
    std::vector<std::pair<QPointer<QLineEdit>, QLineEdit::EchoMode>> m_edits;
};

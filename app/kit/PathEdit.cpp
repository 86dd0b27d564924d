/*
 * Shows a path in readable form while keeping the exact one in a property of the edit. ShowPath
 * stores both, and PathIn returns the kept path until the text differs from its shown form.
 */
#include "app/kit/PathEdit.h"

#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "platform/QtFileNames.h"

#include <QLineEdit>
#include <QVariant>

namespace {

// The property that keeps the bytes of the path an edit shows.
constexpr char kHeldPath[] = "lsHeldPath";

}  // namespace

QString PathText(const std::wstring& path) { return QString::fromStdWString(plat::PathShown(path)); }

std::wstring PathFromText(const QString& text, const std::wstring& held) {
    return !held.empty() && text == PathText(held) ? held : plat::WideFromQt(text);
}

void ShowPath(QLineEdit* edit, const std::wstring& path) {
    // Set before the text, so that a textChanged handler calling PathIn already finds the new
    // path.
    edit->setProperty(kHeldPath, QString::fromStdWString(path));
    edit->setText(PathText(path));
}

std::wstring PathIn(const QLineEdit* edit) {
    return PathFromText(edit->text(), plat::WideFromQt(edit->property(kHeldPath).toString()));
}

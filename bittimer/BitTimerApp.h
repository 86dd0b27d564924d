#pragma once
// Start-up of the calculator program: the program folder, the language that
// logstudio chose, the translation, the style sheet and the window.
#include <QString>
#include <string>

namespace bittimer {

// The program's version, shown in its title bar.
inline constexpr char kVersion[] = "1.0.24.11030";

// The program's own folder, without a trailing '/'. Every file the program
// reads is found through it, never through the working folder.
QString ProgramFolder();

// The member "file" of <folder>/language/language.json; empty when the file is
// missing, unreadable, no JSON object or without a text member "file".
std::string ReadLanguageName(const QString& folder);

// <folder>/styles/styles.qss up to its first zero byte, read as Latin-1, with
// every "%IMAGE_DIR%" replaced by the styles folder; empty when unreadable.
QString LoadStyleSheet(const QString& folder);

// Installs the translation of the language from the program's resources
// (":/translations/bittimer_<language>.qm"); an unknown name shows the
// Chinese texts.
void InstallTranslation(const std::string& language);

// The program: arguments, language, style sheet, window, event loop.
int Run(int argc, char** argv);

}  // namespace bittimer

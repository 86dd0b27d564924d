/*
 * Finds the first reason why a GPS track file yields no track and returns it as text in the
 * program's language. DescribeGpxFileProblem works from the outside in: ReadProblem tries to open
 * and read the path, stat checks for a regular file, TinyXML parses it, the root name is compared,
 * and finally CGPXFileReader looks for a timed point. The first failure ends the search, so later
 * steps can rely on earlier ones. SystemErrorText and XmlErrorText map errno values and TinyXML
 * error ids to string ids.
 */
#include "foundation/GpxFileProblem.h"

#include "foundation/GPXFileReader.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The reasons' texts, by string id.
constexpr unsigned IDS_GPX_CANNOT_READ = 5023;  // "%s": why
// 5024 to 5033 belong to SystemErrorText, 5034 to 5049 to XmlErrorText, and 5023 with 5050 to 5055
// to DescribeGpxFileProblem. The numbers are the keys given to LoadLangString, so changing one
// here alone changes which text is looked up.
constexpr unsigned IDS_GPX_ERR_MISSING = 5024;
constexpr unsigned IDS_GPX_ERR_NO_PERMISSION = 5025;
constexpr unsigned IDS_GPX_ERR_IS_FOLDER = 5026;
constexpr unsigned IDS_GPX_ERR_NOT_FOLDER = 5027;
constexpr unsigned IDS_GPX_ERR_NAME_TOO_LONG = 5028;
constexpr unsigned IDS_GPX_ERR_LINK_LOOP = 5029;
constexpr unsigned IDS_GPX_ERR_READ = 5030;
constexpr unsigned IDS_GPX_ERR_TOO_MANY_FILES = 5031;
constexpr unsigned IDS_GPX_ERR_NO_MEMORY = 5032;
constexpr unsigned IDS_GPX_ERR_SYSTEM = 5033;  // "%s": the code
constexpr unsigned IDS_GPX_XML_OPENING = 5034;
constexpr unsigned IDS_GPX_XML_ELEMENT = 5035;
constexpr unsigned IDS_GPX_XML_ELEMENT_NAME = 5036;
constexpr unsigned IDS_GPX_XML_ELEMENT_VALUE = 5037;
constexpr unsigned IDS_GPX_XML_ATTRIBUTES = 5038;
constexpr unsigned IDS_GPX_XML_EMPTY_ELEMENT = 5039;
constexpr unsigned IDS_GPX_XML_END_TAG = 5040;
constexpr unsigned IDS_GPX_XML_UNKNOWN = 5041;
constexpr unsigned IDS_GPX_XML_COMMENT = 5042;
constexpr unsigned IDS_GPX_XML_DECLARATION = 5043;
constexpr unsigned IDS_GPX_XML_EMPTY_FILE = 5044;
constexpr unsigned IDS_GPX_XML_NO_ELEMENT = 5045;
constexpr unsigned IDS_GPX_XML_NULL = 5046;
constexpr unsigned IDS_GPX_XML_CDATA = 5047;
constexpr unsigned IDS_GPX_XML_TOP_ONLY = 5048;
constexpr unsigned IDS_GPX_XML_OTHER = 5049;  // "%s": the code
constexpr unsigned IDS_GPX_NOT_A_FILE = 5050;
constexpr unsigned IDS_GPX_NOT_XML_AT_LINE = 5051;  // "%s": the line, then the reason
constexpr unsigned IDS_GPX_NOT_XML = 5052;  // "%s": the reason
constexpr unsigned IDS_GPX_NO_ROOT = 5053;
constexpr unsigned IDS_GPX_NOT_GPX = 5054;  // "%s": the root element's name
constexpr unsigned IDS_GPX_NO_TIMED_POINT = 5055;

// The system's and the parser's own words are English whatever the program
// speaks: each reason is said here in the program's language.
std::wstring SystemErrorText(int error) {
    switch (error) {
    case ENOENT: return LoadLangString(IDS_GPX_ERR_MISSING);
    case EACCES:
    case EPERM: return LoadLangString(IDS_GPX_ERR_NO_PERMISSION);
    case EISDIR: return LoadLangString(IDS_GPX_ERR_IS_FOLDER);
    case ENOTDIR: return LoadLangString(IDS_GPX_ERR_NOT_FOLDER);
    case ENAMETOOLONG: return LoadLangString(IDS_GPX_ERR_NAME_TOO_LONG);
    case ELOOP: return LoadLangString(IDS_GPX_ERR_LINK_LOOP);
    case EIO: return LoadLangString(IDS_GPX_ERR_READ);
    case EMFILE:
    case ENFILE: return LoadLangString(IDS_GPX_ERR_TOO_MANY_FILES);
    case ENOMEM: return LoadLangString(IDS_GPX_ERR_NO_MEMORY);
    // An errno without a text of its own is shown as its number: ENXIO, which Linux gives for
    // opening a socket file, appears as 6.
    default: return FillPlaceholders(LoadLangString(IDS_GPX_ERR_SYSTEM), {std::to_wstring(error)});
    }
}

std::wstring XmlErrorText(int id, bool emptyFile) {
    switch (id) {
    case TiXmlBase::TIXML_ERROR_OPENING_FILE: return LoadLangString(IDS_GPX_XML_OPENING);
    case TiXmlBase::TIXML_ERROR_PARSING_ELEMENT: return LoadLangString(IDS_GPX_XML_ELEMENT);
    case TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME: return LoadLangString(IDS_GPX_XML_ELEMENT_NAME);
    case TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE: return LoadLangString(IDS_GPX_XML_ELEMENT_VALUE);
    case TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES: return LoadLangString(IDS_GPX_XML_ATTRIBUTES);
    case TiXmlBase::TIXML_ERROR_PARSING_EMPTY: return LoadLangString(IDS_GPX_XML_EMPTY_ELEMENT);
    case TiXmlBase::TIXML_ERROR_READING_END_TAG: return LoadLangString(IDS_GPX_XML_END_TAG);
    case TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN: return LoadLangString(IDS_GPX_XML_UNKNOWN);
    case TiXmlBase::TIXML_ERROR_PARSING_COMMENT: return LoadLangString(IDS_GPX_XML_COMMENT);
    case TiXmlBase::TIXML_ERROR_PARSING_DECLARATION: return LoadLangString(IDS_GPX_XML_DECLARATION);
    // Text with no element at all is no XML either; an empty file says so.
    case TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY: return LoadLangString(emptyFile ? IDS_GPX_XML_EMPTY_FILE : IDS_GPX_XML_NO_ELEMENT);
    case TiXmlBase::TIXML_ERROR_EMBEDDED_NULL: return LoadLangString(IDS_GPX_XML_NULL);
    case TiXmlBase::TIXML_ERROR_PARSING_CDATA: return LoadLangString(IDS_GPX_XML_CDATA);
    case TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY: return LoadLangString(IDS_GPX_XML_TOP_ONLY);
    // TinyXML's general TIXML_ERROR has no case above and ends here, shown as its number.
    default: return FillPlaceholders(LoadLangString(IDS_GPX_XML_OTHER), {std::to_wstring(id)});
    }
}

// Why the file cannot be read; empty when it can.
std::wstring ReadProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not hold the window
    // errno is saved at once, because the close further down may overwrite it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char byte = 0;
        // A successful open is not proof enough: Linux opens a folder read-only and fails at the
        // read, with EISDIR. An empty file reads 0 bytes, which is no error, so it goes on to the
        // parser and is reported there.
        if (::read(fd, &byte, 1) < 0) error = errno;
        ::close(fd);
    }
    if (error == 0) return std::wstring();
    return SystemErrorText(error);
}

}  // namespace

std::wstring DescribeGpxFileProblem(const std::wstring& path) {
    const std::string native = PathToNative(path);
    if (std::wstring why = ReadProblem(native); !why.empty()) return FillPlaceholders(LoadLangString(IDS_GPX_CANNOT_READ), {why});

    struct stat st {};
    // Has to come before LoadFile, whose plain open would wait on a pipe that has no writer. Such
    // a pipe gets past ReadProblem, since its read returns 0. stat follows links, so a link to a
    // regular file is accepted.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return LoadLangString(IDS_GPX_NOT_A_FILE);

    // The reader takes the bytes as the legacy code page; so does this look.
    TiXmlDocument doc;
    if (!doc.LoadFile(native.c_str(), TIXML_ENCODING_LEGACY)) {
        const std::wstring desc = XmlErrorText(doc.ErrorId(), st.st_size == 0);
        // TinyXML counts rows from 1 and gives 0 when the error has no position, so a 0 must not
        // be shown as a line.
        if (doc.ErrorRow() > 0)
            return FillPlaceholders(LoadLangString(IDS_GPX_NOT_XML_AT_LINE), {std::to_wstring(doc.ErrorRow()), desc});
        return FillPlaceholders(LoadLangString(IDS_GPX_NOT_XML), {desc});
    }
    const TiXmlElement* root = doc.RootElement();
    // A file holding just a declaration or a comment parses without error yet has no root; root
    // must not be used before this test.
    if (!root) return LoadLangString(IDS_GPX_NO_ROOT);
    // The std::string makes this a comparison of characters, not of pointers. TinyXML keeps a
    // namespace prefix as part of the name, so a root such as "x:gpx" counts as a different
    // element.
    if (std::string(root->Value()) != "gpx")
        return FillPlaceholders(LoadLangString(IDS_GPX_NOT_GPX), {plat::LegacyToWide(root->Value())});

    // The reader itself is run so that its own rule decides which points count: one whose time
    // text has no 'T' is not stored.
    CGPXFileReader reader;
    // A Load that fails at this stage gives the empty text, just like a file with at least one
    // stored point.
    if (reader.Load(path) && reader.GetPoints()->empty()) return LoadLangString(IDS_GPX_NO_TIMED_POINT);
    return std::wstring();
}


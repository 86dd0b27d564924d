/*
 * Looks for the first reason why a track file shows nothing and returns it as a sentence in the
 * viewer's language. The checks run from the outside in: reading the file, its type, its XML, its
 * root element, and last its track points. Each check relies on the ones before it, so their order
 * decides both which message appears and whether the next step can run. The two text helpers map
 * error numbers of the system and of TinyXML to language resources.
 */
#include "trackview/TrackFileProblem.h"

#include "foundation/GPXFileReader.h"
#include "foundation/LangResource.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "trackview/TrackViewTexts.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trackview {

namespace {

// The system's and the parser's own words are English whatever the viewer
// speaks: each reason is said here in the viewer's language.
std::wstring SystemErrorText(int error) {
    switch (error) {
    case ENOENT: return LoadLangString(IDS_TV_ERR_MISSING);
    case EACCES:
    case EPERM: return LoadLangString(IDS_TV_ERR_NO_PERMISSION);
    case EISDIR: return LoadLangString(IDS_TV_ERR_IS_FOLDER);
    case ENOTDIR: return LoadLangString(IDS_TV_ERR_NOT_FOLDER);
    case ENAMETOOLONG: return LoadLangString(IDS_TV_ERR_NAME_TOO_LONG);
    case ELOOP: return LoadLangString(IDS_TV_ERR_LINK_LOOP);
    case EIO: return LoadLangString(IDS_TV_ERR_READ);
    case EMFILE:
    case ENFILE: return LoadLangString(IDS_TV_ERR_TOO_MANY_FILES);
    case ENOMEM: return LoadLangString(IDS_TV_ERR_NO_MEMORY);
    // An error without a text of its own is shown by its number, so that it can still be looked
    // up.
    default: return FillPlaceholders(LoadLangString(IDS_TV_ERR_SYSTEM), {std::to_wstring(error)});
    }
}

// emptyFile matters only for the empty document error, which TinyXML reports both for a file of no
// bytes and for one without any markup.
std::wstring XmlErrorText(int id, bool emptyFile) {
    switch (id) {
    case TiXmlBase::TIXML_ERROR_OPENING_FILE: return LoadLangString(IDS_TV_XML_OPENING);
    case TiXmlBase::TIXML_ERROR_PARSING_ELEMENT: return LoadLangString(IDS_TV_XML_ELEMENT);
    case TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME: return LoadLangString(IDS_TV_XML_ELEMENT_NAME);
    case TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE: return LoadLangString(IDS_TV_XML_ELEMENT_VALUE);
    case TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES: return LoadLangString(IDS_TV_XML_ATTRIBUTES);
    case TiXmlBase::TIXML_ERROR_PARSING_EMPTY: return LoadLangString(IDS_TV_XML_EMPTY_ELEMENT);
    case TiXmlBase::TIXML_ERROR_READING_END_TAG: return LoadLangString(IDS_TV_XML_END_TAG);
    case TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN: return LoadLangString(IDS_TV_XML_UNKNOWN);
    case TiXmlBase::TIXML_ERROR_PARSING_COMMENT: return LoadLangString(IDS_TV_XML_COMMENT);
    case TiXmlBase::TIXML_ERROR_PARSING_DECLARATION: return LoadLangString(IDS_TV_XML_DECLARATION);
    // Text with no element at all is no XML either; an empty file says so.
    case TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY: return LoadLangString(emptyFile ? IDS_TV_XML_EMPTY_FILE : IDS_TV_XML_NO_ELEMENT);
    case TiXmlBase::TIXML_ERROR_EMBEDDED_NULL: return LoadLangString(IDS_TV_XML_NULL);
    case TiXmlBase::TIXML_ERROR_PARSING_CDATA: return LoadLangString(IDS_TV_XML_CDATA);
    case TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY: return LoadLangString(IDS_TV_XML_TOP_ONLY);
    default: return FillPlaceholders(LoadLangString(IDS_TV_XML_OTHER), {std::to_wstring(id)});
    }
}

// Why the file cannot be read; empty when it can.
std::wstring ReadProblem(const std::string& path) {
    // Opening a pipe that has no writer would block without O_NONBLOCK.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not hold the window
    // errno is copied at once, since later calls may overwrite it.
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char byte = 0;
        // Opening is not proof enough: a folder opens read-only without error and only the read
        // fails, with EISDIR. An empty file reads 0 bytes, which is no error here and is left to
        // the XML check.
        if (::read(fd, &byte, 1) < 0) error = errno;
        ::close(fd);
    }
    if (error == 0) return std::wstring();
    return SystemErrorText(error);
}

}  // namespace

std::wstring DescribeTrackFileProblem(const std::wstring& path) {
    const std::string native = PathToNative(path);
    // Runs before the type check so that a missing file or a folder gets its own message instead
    // of the general one for things that are not files.
    if (std::wstring why = ReadProblem(native); !why.empty()) return FillPlaceholders(LoadLangString(IDS_TV_CANNOT_READ), {why});

    struct stat st {};
    // A pipe without a writer passes the read above with 0 bytes and is turned away here, before
    // LoadFile could block on opening it.
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return LoadLangString(IDS_TV_NOT_A_FILE);

    // The reader takes the bytes as the legacy code page; so does this look.
    TiXmlDocument doc;
    if (!doc.LoadFile(native.c_str(), TIXML_ENCODING_LEGACY)) {
        const std::wstring desc = XmlErrorText(doc.ErrorId(), st.st_size == 0);
        // ErrorRow counts from 1 and is 0 when the parser noted no position, as for an empty file;
        // the message then leaves the line out.
        if (doc.ErrorRow() > 0)
            return FillPlaceholders(LoadLangString(IDS_TV_NOT_XML_AT_LINE), {std::to_wstring(doc.ErrorRow()), desc});
        return FillPlaceholders(LoadLangString(IDS_TV_NOT_XML), {desc});
    }
    const TiXmlElement* root = doc.RootElement();
    // A document holding only comments or a declaration parses without error but has no root.
    if (!root) return LoadLangString(IDS_TV_NO_ROOT);
    // The comparison is exact, so GPX in capitals or a name with a namespace prefix is refused.
    // The name was loaded as legacy bytes and is converted for the message.
    if (std::string(root->Value()) != "gpx")
        return FillPlaceholders(LoadLangString(IDS_TV_NOT_GPX), {plat::LegacyToWide(root->Value())});

    CGPXFileReader reader;
    // Only a load that succeeds with no points gets this message. If the reader itself refuses the
    // file, the result is empty, so an empty text means that no reason was found, not that the
    // track loads.
    if (reader.Load(path) && reader.GetPoints()->empty()) return LoadLangString(IDS_TV_NO_TIMED_POINT);
    return std::wstring();
}

}  // namespace trackview

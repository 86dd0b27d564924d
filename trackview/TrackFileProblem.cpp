#include "trackview/TrackFileProblem.h"

#include "foundation/GPXFileReader.h"
#include "foundation/Utility.h"
#include "platform/CodePage.h"
#include "platform/NumText.h"

#include <tinyxml.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace trackview {

namespace {

// The viewer speaks Chinese only: the system's and the parser's own words
// are English, so each reason is said here in the viewer's language.
std::wstring SystemErrorText(int error) {
    switch (error) {
    case ENOENT: return L"文件不存在";
    case EACCES:
    case EPERM: return L"没有读取权限";
    case EISDIR: return L"这是一个文件夹";
    case ENOTDIR: return L"路径中有一段不是文件夹";
    case ENAMETOOLONG: return L"路径过长";
    case ELOOP: return L"链接层次过多";
    case EIO: return L"读取出错";
    case EMFILE:
    case ENFILE: return L"打开的文件过多";
    case ENOMEM: return L"内存不足";
    default: return plat::WFormat(L"系统错误（代码 %d）", error);
    }
}

std::wstring XmlErrorText(int id, bool emptyFile) {
    switch (id) {
    case TiXmlBase::TIXML_ERROR_OPENING_FILE: return L"无法打开文件";
    case TiXmlBase::TIXML_ERROR_PARSING_ELEMENT: return L"元素有误";
    case TiXmlBase::TIXML_ERROR_FAILED_TO_READ_ELEMENT_NAME: return L"元素名有误";
    case TiXmlBase::TIXML_ERROR_READING_ELEMENT_VALUE: return L"元素内容有误或不完整";
    case TiXmlBase::TIXML_ERROR_READING_ATTRIBUTES: return L"属性有误";
    case TiXmlBase::TIXML_ERROR_PARSING_EMPTY: return L"空元素有误";
    case TiXmlBase::TIXML_ERROR_READING_END_TAG: return L"结束标记有误或缺失";
    case TiXmlBase::TIXML_ERROR_PARSING_UNKNOWN: return L"有无法识别的内容";
    case TiXmlBase::TIXML_ERROR_PARSING_COMMENT: return L"注释有误";
    case TiXmlBase::TIXML_ERROR_PARSING_DECLARATION: return L"XML 声明有误";
    // Text with no element at all is no XML either; an empty file says so.
    case TiXmlBase::TIXML_ERROR_DOCUMENT_EMPTY: return emptyFile ? L"文件为空" : L"没有任何 XML 元素";
    case TiXmlBase::TIXML_ERROR_EMBEDDED_NULL: return L"含有空字符";
    case TiXmlBase::TIXML_ERROR_PARSING_CDATA: return L"CDATA 段有误";
    case TiXmlBase::TIXML_ERROR_DOCUMENT_TOP_ONLY: return L"根元素有误";
    default: return plat::WFormat(L"解析错误（代码 %d）", id);
    }
}

// Why the file cannot be read; empty when it can.
std::wstring ReadProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not hold the window
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char byte = 0;
        if (::read(fd, &byte, 1) < 0) error = errno;
        ::close(fd);
    }
    if (error == 0) return std::wstring();
    return SystemErrorText(error);
}

}  // namespace

std::wstring DescribeTrackFileProblem(const std::wstring& path) {
    const std::string native = PathToNative(path);
    if (std::wstring why = ReadProblem(native); !why.empty()) return L"无法读取文件：" + why;

    struct stat st {};
    if (::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return L"不是文件";

    // The reader takes the bytes as the legacy code page; so does this look.
    TiXmlDocument doc;
    if (!doc.LoadFile(native.c_str(), TIXML_ENCODING_LEGACY)) {
        const std::wstring desc = XmlErrorText(doc.ErrorId(), st.st_size == 0);
        if (doc.ErrorRow() > 0) return plat::WFormat(L"不是有效的 XML 文件（第 %d 行：%ls）", doc.ErrorRow(), desc.c_str());
        return L"不是有效的 XML 文件（" + desc + L"）";
    }
    const TiXmlElement* root = doc.RootElement();
    if (!root) return L"不是有效的 XML 文件（没有根元素）";
    if (std::string(root->Value()) != "gpx")
        return L"不是 GPX 轨迹文件（根元素为 <" + plat::LegacyToWide(root->Value()) + L">）";

    CGPXFileReader reader;
    if (reader.Load(path) && reader.GetPoints()->empty()) return L"文件中没有带时间的轨迹点";
    return std::wstring();
}

}  // namespace trackview

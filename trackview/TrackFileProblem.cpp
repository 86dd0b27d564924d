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
#include <system_error>

namespace trackview {

namespace {

// The system's words for why the file cannot be read; empty when it can.
std::wstring ReadProblem(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a pipe must not hold the window
    int error = fd < 0 ? errno : 0;
    if (fd >= 0) {
        char byte = 0;
        if (::read(fd, &byte, 1) < 0) error = errno;
        ::close(fd);
    }
    if (error == 0) return std::wstring();
    return plat::Utf8ToWide(std::error_code(error, std::generic_category()).message());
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
        const std::wstring desc = plat::LegacyToWide(doc.ErrorDesc() ? doc.ErrorDesc() : "");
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

#include "app/convert/GeneralSettingModel.h"

#include "foundation/LangResource.h"
#include "app/convert/ConvertText.h"
#include "platform/FileUtil.h"
#include "platform/PathText.h"
#include "recfiles/framexport/FrameXport.h"

#include <cmath>

namespace {

}  // namespace

std::wstring CGeneralSettingModel::HintText() const {
    if (hintStart_.empty() && hintEnd_.empty()) return std::wstring();
    return LoadLangString(518) + L"[" + hintStart_ + L"," + hintEnd_ + L"]";
}

GeneralSettingInfo CGeneralSettingModel::GetSettingInfo() {
    GeneralSettingInfo info;
    info.sourceKind = sourceKind;
    info.type = type;
    info.formatIndex = type;
    info.srcDir = srcDir;
    info.fileName = nameText;
    info.folderName = folderName_;
    info.nameMode = nameMode;
    if (dstDir.empty()) dstDir = DefaultTargetFolder();
    info.dstDir = dstDir;
    info.timeFilter = TimeFilterOn() ? 1 : 0;
    if (info.timeFilter) {
        info.startTimeText = LocalTimeDigits(selStart_);
        info.endTimeText = LocalTimeDigits(selEnd_);
        // A thumb left at its end of the bar bounds nothing on that side: the
        // scanned span tells where the data end only as far as it knows,
        // and no frame past it is dropped for what the user never chose.
        info.startTimeMs = left_ <= 0.0 ? kRangeOpenStart : selStart_ * 1000;
        info.endTimeMs = right_ >= 1.0 ? kRangeOpenEnd : selEnd_ * 1000;
    }
    info.dbcPath = dbcPath;
    info.dbcProtocol = dbcProtocol;
    info.channelMerge = channelMerge != 0 ? 1 : 0;
    info.matSetting = mat;
    info.timerIds = timerIds;
    return info;
}

void CGeneralSettingModel::ApplySettingInfo(const GeneralSettingInfo& info) {
    sourceKind = info.sourceKind;
    type = info.type;
    srcDir = info.srcDir;
    dstDir = info.dstDir;
    dbcPath = info.dbcPath;
    dbcProtocol = info.dbcProtocol;
    mat.protocol = static_cast<std::uint32_t>(info.dbcProtocol);
    mat.dbcFiles = info.dbcPath;
    mat.dbcHandle = info.matSetting.dbcHandle;
    // Coming back to this page must not lose the MAT options the dialog set.
    mat.duplicateSignals = info.matSetting.duplicateSignals;
    mat.matStep = info.matSetting.matStep;
    UpdatePreview();
}

void CGeneralSettingModel::UpdatePreview() {
    switch (nameMode) {
    case 0: preview_ = nameText + GetTargetFolderName() + L"001"; break;
    case 1: preview_ = nameText + L"001"; break;
    case 2: preview_ = nameText + L"2015-11-02_17-17-30"; break;
    default: break;
    }
}

const std::wstring& CGeneralSettingModel::GetTargetFolderName() {
    std::wstring folder = dstDir;
    // A trailing separator names the same folder.
    while (folder.size() > 1 && (folder.back() == L'/' || folder.back() == L'\\')) folder.pop_back();
    const std::size_t sep = folder.find_last_of(L"/\\");
    // Part of the outputs' names, which are UTF-8: a folder named in another page by its reading.
    if (!folder.empty() && sep != std::wstring::npos) folderName_ = plat::PathShown(folder.substr(sep + 1));
    return folderName_;
}

void CGeneralSettingModel::OnTargetFolderLeft() {
    if (dstDir.empty()) dstDir = DefaultTargetFolder();
}

bool CGeneralSettingModel::SetNameText(const std::wstring& text) {
    const bool valid = IsValidFileName(text);
    nameText = valid ? text : RemoveInvalidChars(text);
    UpdatePreview();
    return valid;
}

void CGeneralSettingModel::SetTimeRange(const std::wstring& first, const std::wstring& last) {
    rangeStart_ = first;
    rangeEnd_ = last;
    if (rangeStart_ > rangeEnd_) std::swap(rangeStart_, rangeEnd_);
    hintStart_ = rangeStart_;
    hintEnd_ = rangeEnd_;
    fullStart_ = selStart_ = ParseDateTimeText(rangeStart_).value_or(0);
    fullEnd_ = selEnd_ = ParseDateTimeText(rangeEnd_).value_or(0);
    duration_ = fullEnd_ - fullStart_;
    left_ = 0.0;
    right_ = 1.0;
}

void CGeneralSettingModel::ResetRange() {
    left_ = 0.0;
    right_ = 1.0;
    // The thumbs show the whole range, so the chosen range is the whole range
    // too: no filter the user cannot see. The range's ends stay in view, and
    // the choice reads as the whole range.
    selStart_ = fullStart_;
    selEnd_ = fullEnd_;
    hintStart_ = rangeStart_;
    hintEnd_ = rangeEnd_;
}

void CGeneralSettingModel::ClearRangeTexts() {
    rangeStart_.clear();
    rangeEnd_.clear();
    hintStart_.clear();
    hintEnd_.clear();
}

bool CGeneralSettingModel::OnRangeChanged(double left, double right) {
    if (!HasRange()) return false;
    left_ = left;
    right_ = right;
    const auto at = [&](double fraction) {
        const double v = static_cast<double>(fullStart_) + static_cast<double>(duration_) * fraction;
        return static_cast<std::int64_t>(std::trunc(v));
    };
    selStart_ = at(left);
    selEnd_ = at(right);
    hintStart_ = LocalTimeText(selStart_);
    hintEnd_ = LocalTimeText(selEnd_);
    selEnd_ += 1;  // the last second is included
    return true;
}

MatSettingInfo CGeneralSettingModel::MatForDialog() const { return mat; }

void CGeneralSettingModel::AcceptMatSetting(const MatSettingInfo& edited) {
    mat = edited;
    dbcPath = edited.dbcFiles;
    dbcProtocol = static_cast<std::int32_t>(edited.protocol);
}

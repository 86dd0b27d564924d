/*
 * Plays the device manager for tests: operations log their names, many keep their arguments, and
 * the answers come from values the test scripts. Some state links the calls: asking for the log
 * size fixes the text that the copy returns, an accepted image or document can become what later
 * reads return, and search results drain from a queue. One non-recursive mutex guards the call
 * log, so an operation that calls another locking one must let go of it first. The gates that hold
 * a long job are passed with the mutex free, so the test can read the call log meanwhile.
 */
#include "testkit/fakes/FakeDeviceManager.h"

#include "app/device/NetAddressHelpers.h"

#include <algorithm>
#include <cstring>

namespace testkit {

namespace {

// What a kind allows, from its row: a new kind's row is all the fake needs.
// A way of reaching devices reaches some model family; "no device" none.
bool IsReachableKind(int kind) { return GetConnectionKind(kind).Families != 0; }
bool HasNetworkSettings(int kind) { return GetConnectionKind(kind).NetworkSettings; }

// The device's answer into the caller's record: 0 and nothing written when it
// does not answer.
template <class T>
int Deliver(const std::optional<T>& answer, T* out) {
    // The answer was drawn by the caller before this check, so a call with a null record still
    // asks the script for one.
    if (!answer || !out) return 0;
    *out = *answer;
    return 1;
}

// The explicit length keeps zero bytes inside an image. Null data or a negative length gives an
// empty string.
std::string Bytes(const char* data, int length) {
    return data ? std::string(data, static_cast<std::size_t>(std::max(length, 0))) : std::string();
}

}  // namespace

FakeDeviceManager::FakeDeviceManager() : device(UsbDevice(0)) {}

// Logs the name and returns the lock still held. Kept in a variable, it guards the rest of the
// scope; as a bare statement, the temporary releases it at once. A caller that goes on to another
// locking operation must use a bare statement or an inner block.
std::unique_lock<std::mutex> FakeDeviceManager::Note(const char* operation) {
    std::unique_lock lock(m_lock);
    m_calls.emplace_back(operation);
    return lock;
}

std::vector<std::string> FakeDeviceManager::Calls() const {
    std::lock_guard lock(m_lock);
    return m_calls;
}

int FakeDeviceManager::CallCount(std::string_view operation) const {
    std::lock_guard lock(m_lock);
    return static_cast<int>(std::count(m_calls.begin(), m_calls.end(), operation));
}

void FakeDeviceManager::ClearCalls() {
    std::lock_guard lock(m_lock);
    m_calls.clear();
}

void FakeDeviceManager::AddSearchResult(const DevConnectInfo& found) {
    std::lock_guard lock(m_lock);
    m_searchAnswers.push_back(found);
}

// Current device -------------------------------------------------------------------------------------

void FakeDeviceManager::SetCurDevice(const DevConnectInfo& d) {
    auto lock = Note("SetCurDevice");
    // Must compare before the assignment below, or the old and new device would always match. The
    // typed address belongs to one device: it survives setting the same device again and is
    // dropped for a different one.
    if (!IsSameDevice(device, d)) m_addressText.clear();
    device = d;
}

int FakeDeviceManager::ConnectDevice(const DevConnectInfo* d) {
    {
        auto lock = Note("ConnectDevice");
        // A null argument is recorded as an empty optional, so a test can tell "connect the
        // current device" from a named one. The inner block ends the lock before SetCurDevice
        // takes it again.
        connectCalls.push_back(d ? std::optional<DevConnectInfo>(*d) : std::nullopt);
    }
    // Where the connection does not open devices, the call succeeds only for the model already
    // current. It leaves the current device alone, and a null or different model returns 0 without
    // asking connectResult.
    if (!Connection().OpensDevices) return d && d->Model == device.Model ? connectResult.Next() : 0;
    // The device becomes current before the result is known, so it stays current even when the
    // connection then fails.
    if (d) SetCurDevice(*d);
    return connectResult.Next();
}

std::wstring FakeDeviceManager::GetAddressText() const {
    std::lock_guard lock(m_lock);
    return AddressTextOr(m_addressText, device.Mac);
}

void FakeDeviceManager::SetAddressText(const std::wstring& text) {
    auto lock = Note("SetAddressText");
    addressTexts.push_back(text);
    m_addressText = text;
}

// Enumeration, open and close ----------------------------------------------------------------------

int FakeDeviceManager::GetDeviceCount() {
    Note("GetDeviceCount");
    // A cloud device counts while the account holds it open: the test says so.
    return Connection().OpensDevices || Connection().CloudAccount ? deviceCount : 1;
}

DevConnectInfo FakeDeviceManager::DetectUsbDeviceModel() {
    Note("DetectUsbDeviceModel");
    return Connection().OpensDevices ? detectedUsbModel : device;
}

BOOL FakeDeviceManager::OpenDevice(int) {
    auto lock = Note("OpenDevice");
    ++openCalls;
    return openResult.Next();
}

int FakeDeviceManager::CloseDevice(int) {
    auto lock = Note("CloseDevice");
    ++closeCalls;
    return 1;
}

BOOL FakeDeviceManager::SetRealTimeTransfer(BOOL) {
    Note("SetRealTimeTransfer");
    return commandResult.Next();
}

// Information and commands ---------------------------------------------------------------------------

BOOL FakeDeviceManager::ReadBoardInfo(BoardInfoRecord* out) {
    Note("ReadBoardInfo");
    return Deliver(boardInfo.Next(), out);
}

BOOL FakeDeviceManager::GetDevInfo(MiniDevInfo* out) {
    Note("GetDevInfo");
    return Deliver(miniInfo.Next(), out);
}

BOOL FakeDeviceManager::GetDeviceStatus(DevStatusBytes* out) {
    Note("GetDeviceStatus");
    return Deliver(status.Next(), out);
}

BOOL FakeDeviceManager::SetRecording(int start) {
    auto lock = Note("SetRecording");
    recordingCalls.push_back(start);
    return commandResult.Next();
}

BOOL FakeDeviceManager::ClearDeviceStorage() {
    auto lock = Note("ClearDeviceStorage");
    ++clearCalls;
    return commandResult.Next();
}

BOOL FakeDeviceManager::RestoreFactory() {
    auto lock = Note("RestoreFactory");
    ++factoryCalls;
    return commandResult.Next();
}

BOOL FakeDeviceManager::RestartDevice() {
    auto lock = Note("RestartDevice");
    ++restartCalls;
    return commandResult.Next();
}

void FakeDeviceManager::CloseCloudDevice() {
    auto lock = Note("CloseCloudDevice");
    ++cloudCloseCalls;
}

int FakeDeviceManager::SetDeviceTime(const SYSTEMTIME& st) {
    {
        auto lock = Note("SetDeviceTime");
        setTimeCalls.push_back(st);
    }
    return setTimeResult.Next();
}

int FakeDeviceManager::GetDeviceTime(SYSTEMTIME* st) {
    Note("GetDeviceTime");
    return Deliver(deviceTime.Next(), st);
}

int FakeDeviceManager::GetMobileNetStatus(BYTE out[4]) {
    Note("GetMobileNetStatus");
    const auto answer = mobileStatus.Next();
    if (!answer || !out) return 0;
    std::copy(answer->begin(), answer->end(), out);
    return 1;
}

int FakeDeviceManager::GetCloudSN(char out[33]) {
    Note("GetCloudSN");
    const auto answer = cloudSN.Next();
    if (!answer || !out) return 0;
    // All 33 bytes are cleared and at most 32 copied, so the text is terminated whatever its
    // length. A 40-character answer is cut to 32 with out[32] zero; a 10-character one is followed
    // by 23 zeros.
    std::memset(out, 0, 33);
    std::memcpy(out, answer->data(), std::min<std::size_t>(answer->size(), 32));
    return 1;
}

int FakeDeviceManager::GetNetDevInfo(NetDevInfo* out) {
    Note("GetNetDevInfo");
    return Deliver(netDevInfo.Next(), out);
}

// Device log --------------------------------------------------------------------------------------------

int FakeDeviceManager::GetDeviceLogSize() {
    Note("GetDeviceLogSize");
    // The lock from Note has already been released, so a test can still call Calls() while this
    // job waits at the gate.
    logGate.Pass();
    const auto answer = deviceLog.Next();
    std::lock_guard lock(m_lock);
    // Kept so that GetDeviceLog copies the very text whose size is returned here. No answer
    // empties it, and a copy after that fails.
    m_fetchedLog = answer;
    return answer ? static_cast<int>(answer->size()) : 0;
}

int FakeDeviceManager::GetDeviceLog(char* buffer, int length) {
    auto lock = Note("GetDeviceLog");
    // Asked before the size check, so each copy call draws one scripted result, even one whose
    // buffer turns out too short.
    if (!logCopyResult.Next()) return 0;
    // Without an earlier GetDeviceLogSize there is nothing to copy. A longer buffer is accepted,
    // and its bytes past the log stay as they were.
    if (!m_fetchedLog || !buffer || length < static_cast<int>(m_fetchedLog->size())) return 0;
    std::memcpy(buffer, m_fetchedLog->data(), m_fetchedLog->size());
    return 1;
}

int FakeDeviceManager::ClearDeviceLog() {
    Note("ClearDeviceLog");
    return clearLogResult.Next();
}

// Passwords ---------------------------------------------------------------------------------------------

BOOL FakeDeviceManager::GetPasswordState(int* state) {
    Note("GetPasswordState");
    return Deliver(passwordState, state);
}

int FakeDeviceManager::VerifyPassword(const wchar_t* password) {
    {
        auto lock = Note("VerifyPassword");
        verifyCalls.push_back(password ? std::optional<std::wstring>(password) : std::nullopt);
    }
    // A silent device gives the same 0 as a wrong password; CheckPassword is the call that tells
    // them apart. For the lookup below a null password counts as the empty one, though verifyCalls
    // records it as missing.
    if (!deviceAnswersPassword) return 0;
    return acceptedPasswords.count(password ? std::wstring(password) : std::wstring()) ? 1 : 0;
}

PasswordAnswer FakeDeviceManager::CheckPassword(const wchar_t* password) {
    // Goes through VerifyPassword, so the call log shows "VerifyPassword" and the attempt lands in
    // verifyCalls; there is no entry for CheckPassword itself.
    const int accepted = VerifyPassword(password);
    if (!deviceAnswersPassword) return PasswordAnswer::NoAnswer;
    return accepted ? PasswordAnswer::Accepted : PasswordAnswer::Refused;
}

int FakeDeviceManager::SetPasswordEnable(int enable, const std::wstring& password) {
    {
        auto lock = Note("SetPasswordEnable");
        passwordEnableCalls.push_back({enable, password});
    }
    // On success the state changes in its second byte only: enabling sets bit 0x0100, disabling
    // clears 0xFF00. A state of 0x0003 becomes 0x0103 and goes back to 0x0003. A state the test
    // left unset stays unset.
    const int result = passwordEnableResult.Next();
    // The device now reports the new setting.
    if (result && passwordState) passwordState = enable ? (*passwordState | 0x0100) : (*passwordState & ~0xFF00);
    return result;
}

int FakeDeviceManager::ChangePassword(const std::wstring& oldPassword, const std::wstring& newPassword) {
    {
        auto lock = Note("ChangePassword");
        changePasswordCalls.push_back({oldPassword, newPassword});
    }
    // Only the pair is recorded. acceptedPasswords does not change, so a test that verifies the
    // new password afterwards must add it there.
    return changePasswordResult.Next();
}

int FakeDeviceManager::GetPasswordResetData(std::wstring* out) {
    Note("GetPasswordResetData");
    return Deliver(passwordResetData.Next(), out);
}

int FakeDeviceManager::SetPasswordResetCode(const std::wstring& code) {
    {
        auto lock = Note("SetPasswordResetCode");
        resetCodeCalls.push_back(code);
    }
    return resetCodeResult.Next();
}

// Configuration images ----------------------------------------------------------------------------------

int FakeDeviceManager::SetDeviceConfig(const char* data, int length) {
    auto lock = Note("SetDeviceConfig");
    // A kind that reaches no model family returns here: the operation is in the call log, but no
    // image is recorded and no result drawn.
    if (!IsReachableKind(device.ConnKind)) return 0;
    // Recorded before the result is drawn, so refused writes show up too. With a result of 0,
    // writtenImages grows by one while deviceImage keeps its old bytes.
    writtenImages.push_back(Bytes(data, length));
    const int result = setConfigResult.Next();
    if (result && keepsWrittenImage) deviceImage = Bytes(data, length);
    return result;
}

int FakeDeviceManager::GetDeviceConfigSize() {
    Note("GetDeviceConfigSize");
    return deviceImage ? static_cast<int>(deviceImage->size()) : 0;
}

int FakeDeviceManager::GetDeviceConfig(char* buffer, int length) {
    Note("GetDeviceConfig");
    // The whole image or nothing: for 100 bytes a length of 99 returns 0 and leaves the buffer
    // untouched.
    if (!deviceImage || !buffer || length < static_cast<int>(deviceImage->size())) return 0;
    deviceImage->copy(buffer, deviceImage->size());
    return 1;
}

int FakeDeviceManager::ReadDeviceConfig(ByteBuffer& out) {
    Note("ReadDeviceConfig");
    // Unlike GetDeviceConfigSize, which gives 0 for both, this tells a missing image (0, out
    // unchanged) from an empty one (1, out emptied).
    if (!deviceImage) return 0;
    out.assign(deviceImage->begin(), deviceImage->end());
    return 1;
}

// GB/T 32960 ---------------------------------------------------------------------------------------------

int FakeDeviceManager::GetGbt32960ConfigSize() {
    Note("GetGbt32960ConfigSize");
    return gbtDocument ? static_cast<int>(gbtDocument->size()) : 0;
}

int FakeDeviceManager::GetGbt32960Config(char* buffer, int size) {
    Note("GetGbt32960Config");
    if (!gbtDocument || !buffer || size < static_cast<int>(gbtDocument->size())) return 0;
    // Drawn only once the document exists and the buffer fits, so a call refused above does not
    // use up a scripted result.
    if (!gbtReadResult.Next()) return 0;
    gbtDocument->copy(buffer, gbtDocument->size());
    return 1;
}

int FakeDeviceManager::SetGbt32960Config(const char* buffer, int size) {
    // Copied before the wait, so what is recorded is what the caller passed, even if its buffer
    // changes while the gate is closed.
    const std::string document = Bytes(buffer, size);
    // The gate comes before Note here: a held write is in neither the call log nor gbtWrites yet.
    // A test that wants to catch it in progress must wait on the gate, not on CallCount.
    gbtWriteGate.Pass();
    {
        auto lock = Note("SetGbt32960Config");
        gbtWrites.push_back(document);
    }
    const int result = gbtWriteResult.Next();
    // An accepted document replaces the old one regardless of keepsWrittenImage, which governs
    // only the configuration images.
    if (result) gbtDocument = document;
    return result;
}

// Record files and mass storage ----------------------------------------------------------------------

int FakeDeviceManager::GetDeviceFileList(std::vector<DevFileRecord>& out) {
    Note("GetDeviceFileList");
    auto answer = fileList.Next();
    if (!answer) return 0;
    out = std::move(*answer);
    return 1;
}

int FakeDeviceManager::ReadDeviceFile(const DevFileRecord& file, BYTE* dest, int length) {
    {
        auto lock = Note("ReadDeviceFile");
        readFileCalls.push_back({file, length});
    }
    // The buffer must hold both the file's announced size and at least one record of kSize. A call
    // refused here has been recorded but never reaches the gate, so a test waiting for it to be
    // held would wait in vain.
    if (!dest || length < static_cast<int>(DevFileRecord::kSize) || static_cast<std::int64_t>(length) < file.Size)
        return 0;
    readFileGate.Pass();
    if (!readFileResult.Next()) return 0;
    // A path with no scripted content still succeeds and delivers zeros only. Content shorter than
    // the buffer leaves a zero tail, and longer content is cut to the buffer's length.
    const auto it = fileContents.find(file.Path);
    const std::string content = it == fileContents.end() ? std::string() : it->second;
    std::memset(dest, 0, static_cast<std::size_t>(length));
    std::memcpy(dest, content.data(), std::min<std::size_t>(content.size(), static_cast<std::size_t>(length)));
    return 1;
}

int FakeDeviceManager::SetMassStorage(DWORD on) {
    {
        auto lock = Note("SetMassStorage");
        massStorageCalls.push_back(on);
    }
    return massStorageResult.Next();
}

// Firmware -------------------------------------------------------------------------------------------------

int FakeDeviceManager::UpdateFirmware(const BYTE* image, int size, const std::wstring& path) {
    {
        auto lock = Note("UpdateFirmware");
        FirmwareCall call;
        // A null image or a size of 0 or less is still recorded as a call, with an empty image.
        if (image && size > 0) call.image.assign(image, image + size);
        call.path = path;
        firmwareCalls.push_back(std::move(call));
    }
    return updateFirmwareResult.Next();
}

int FakeDeviceManager::GetFirmwareUpdateProgress(int* out) {
    Note("GetFirmwareUpdateProgress");
    return Deliver(firmwareProgress.Next(), out);
}

int FakeDeviceManager::GetFirmwareUpdateState(int* out) {
    Note("GetFirmwareUpdateState");
    return Deliver(firmwareState.Next(), out);
}

int FakeDeviceManager::CancelFirmwareUpdate() {
    Note("CancelFirmwareUpdate");
    return cancelFirmwareResult.Next();
}

// Network search and settings -------------------------------------------------------------------------

int FakeDeviceManager::StartNetSearch(int flags) {
    {
        auto lock = Note("StartNetSearch");
        searchFlags.push_back(flags);
    }
    return searchResult.Next();
}

int FakeDeviceManager::GetNetSearchResultCount() {
    auto lock = Note("GetNetSearchResultCount");
    // Counts what is still queued, not what was found in total, so it falls as GetNetSearchResults
    // takes entries.
    return static_cast<int>(m_searchAnswers.size());
}

int FakeDeviceManager::GetNetSearchResults(DevConnectInfo* out, int capacity) {
    auto lock = Note("GetNetSearchResults");
    int moved = 0;
    // Results are handed out once, oldest first. With three queued and room for two, the first
    // call returns 2 and the next 1. A null array returns 0 and takes nothing from the queue.
    for (; out && moved < capacity && !m_searchAnswers.empty(); ++moved) {
        out[moved] = m_searchAnswers.front();
        m_searchAnswers.pop_front();
    }
    return moved;
}

int FakeDeviceManager::SetNetBindAddress(const std::wstring& ip) {
    {
        auto lock = Note("SetNetBindAddress");
        bindAddresses.push_back(ip);
    }
    return bindResult.Next();
}

int FakeDeviceManager::SetNetInfo(const NetInfoRecord* info) {
    auto lock = Note("SetNetInfo");
    if (!HasNetworkSettings(device.ConnKind)) return 0;
    // A null record is not added to writtenNetInfo, yet the scripted result is still drawn and
    // returned.
    if (info) writtenNetInfo.push_back(*info);
    return setNetInfoResult.Next();
}

int FakeDeviceManager::GetNetInfo(NetInfoRecord* out) {
    Note("GetNetInfo");
    if (!out) return 0;
    // Filled in before the checks that can fail, so the caller gets the current device in the
    // record even when the answer is 0.
    out->Device = device;
    if (!HasNetworkSettings(device.ConnKind)) return 0;
    // Deliver overwrites the whole record, the Device part included. Saving and restoring it means
    // a scripted answer need not name the current device.
    const DevConnectInfo head = out->Device;
    const int answered = Deliver(netInfo.Next(), out);
    out->Device = head;
    return answered;
}

// Cloud -------------------------------------------------------------------------------------------------------

int FakeDeviceManager::OpenCloudDevice(int deviceIndex, int model) {
    {
        auto lock = Note("OpenCloudDevice");
        cloudOpenCalls.push_back({deviceIndex, model});
    }
    const int result = openCloudResult.Next();
    // The handle is the index plus one, so index 0 gives 1 and 0 is left to mean none. A failed
    // open also clears the handle of an earlier one.
    cloudHandle = result ? deviceIndex + 1 : 0;
    return result;
}

int FakeDeviceManager::OpenCloudBatchDevice(int deviceIndex) {
    {
        auto lock = Note("OpenCloudBatchDevice");
        batchOpenCalls.push_back(deviceIndex);
    }
    return openBatchResult.Next();
}

int FakeDeviceManager::GetCloudRecordFileList(std::uint64_t start, std::uint64_t stop,
                                              std::vector<NVX_RecFileEntry>& out) {
    {
        auto lock = Note("GetCloudRecordFileList");
        recordListCalls.push_back({start, stop});
    }
    // The list is delivered whole: the time range is recorded but does not filter it, and out is
    // replaced even when the result reports a failure.
    out = recordFiles;
    return recordListResult.Next();
}

int FakeDeviceManager::SetBatchDeviceConfig(int deviceNo, const char* data, int length) {
    auto lock = Note("SetBatchDeviceConfig");
    batchImages.emplace_back(deviceNo, Bytes(data, length));
    const int result = batchResult.Next();
    // Here 0 means success, the reverse of SetDeviceConfig. The image is then held under its
    // device number, where ReadBatchDeviceConfig finds it; that call returns 1 when it has one and
    // 0 when not.
    if (result == 0 && keepsWrittenImage) batchHeld[deviceNo] = Bytes(data, length);
    return result;
}

int FakeDeviceManager::ReadBatchDeviceConfig(int deviceNo, ByteBuffer& out) {
    auto lock = Note("ReadBatchDeviceConfig");
    const auto it = batchHeld.find(deviceNo);
    if (it == batchHeld.end()) return 0;
    out.assign(it->second.begin(), it->second.end());
    return 1;
}

}  // namespace testkit

#pragma once
// Record-file upload targets and account records shared by the network and
// the CAN FD configurations. Texts are 8-bit text in the legacy code page.
// Plain records: construction, copy (self-assignment included) and
// destruction only.
#include <cstdint>
#include <string>

// The server the device uploads its record files to.
struct FileTransferCfg {
    std::int32_t Enable = 0;
    std::int32_t Protocol = 0;
    std::int32_t NicSel = 0;  // network interface used
    std::string Host;
    std::int32_t Port = 0;
    std::string Path;
    std::string User;
    std::string Pwd;
};

// Object-storage upload target.
struct ObsStorageCfg {
    std::string AccessKey;  // OBSAk
    std::string SecretKey;  // OBSSk
    std::string EndPoint;   // OBSEPoint
    std::string Bucket;     // OBSBucket
};

// The account of the device's own FTP server. The section writer writes the
// user only when UserSet is on and the password only when PwSet is on; only
// the account setter of a configuration sets the flags.
struct FtpAccountCfg {
    std::uint8_t UserSet = 0;
    std::string User;
    std::uint8_t PwSet = 0;
    std::string Pw;
};

// Parts of the record file name of the network logger.
struct RecFileNameCfg {
    std::int32_t UseSn = 0;   // RecCFnameSN
    std::int32_t UseCsn = 0;  // RecCFnameCSN
    std::string Keyword;      // RecCFnameKW
};

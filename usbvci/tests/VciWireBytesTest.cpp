// The bytes the library puts on the pipes, transfer by transfer, against the
// protocol's layouts written out by hand: command headers, payloads, page and
// chunk requests, firmware chunks and data records. ".." stands for a byte
// that is not fixed (a transfer sequence number).
#include "SimFixture.h"

#include "platform/SystemTime.h"

#include <cctype>
#include <cstring>
#include <functional>
#include <string>

namespace vcitest {

namespace {

class VciWireBytesTest : public SimFixture {};

struct Transfer {
    int pipe;
    std::string bytes;  // hexadecimal pairs, blanks ignored; ".." any byte; "*N:XX" N bytes of XX
};

// The pattern of a transfer as bytes (-1 for any byte).
std::vector<int> Pattern(const std::string& text) {
    std::vector<int> out;
    std::size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
        } else if (text[i] == '*') {
            const std::size_t colon = text.find(':', i);
            const int count = std::stoi(text.substr(i + 1, colon - i - 1));
            const int value = std::stoi(text.substr(colon + 1, 2), nullptr, 16);
            out.insert(out.end(), static_cast<std::size_t>(count), value);
            i = colon + 3;
        } else if (text.compare(i, 2, "..") == 0) {
            out.push_back(-1);
            i += 2;
        } else {
            out.push_back(std::stoi(text.substr(i, 2), nullptr, 16));
            i += 2;
        }
    }
    return out;
}

std::string Hex(const std::vector<BYTE>& bytes) {
    std::string out;
    char b[4];
    for (BYTE v : bytes) {
        std::snprintf(b, sizeof(b), "%02X ", v);
        out += b;
    }
    return out;
}

bool Matches(const std::vector<int>& pattern, const std::vector<BYTE>& bytes) {
    if (pattern.size() != bytes.size()) return false;
    for (std::size_t i = 0; i < bytes.size(); ++i)
        if (pattern[i] >= 0 && pattern[i] != bytes[i]) return false;
    return true;
}

// A path field of 76 bytes.
std::string PathField(const std::string& path) {
    std::string out;
    char b[4];
    for (unsigned char c : path) {
        std::snprintf(b, sizeof(b), "%02X ", c);
        out += b;
    }
    return out + "*" + std::to_string(76 - path.size()) + ":00 ";
}

TEST_F(VciWireBytesTest, HostTransfersAreTheProtocolsBytes) {
    struct Case {
        const char* what;
        std::function<void(CVciLibrary&, usbsim::CUsbDeviceSim&)> act;
        std::vector<Transfer> expected;
    };
    const std::string file = "/rec/a.dat";
    const Case cases[] = {
        {"set clock: six u16 fields, no day of week or milliseconds",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             SYSTEMTIME t{2024, 5, 5, 17, 12, 30, 45, 999};
             lib.SetReference(32, 0, 0, VCI_SETREF_TIME, &t);
         },
         {{0, "7E 02 00 00 0C 00 00 00"}, {0, "E8 07 05 00 11 00 0C 00 1E 00 2D 00"}}},
        {"read configuration: a header alone",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             DWORD size = 0;
             lib.GetReference(32, 0, 0, VCI_GETREF_CONFIG_SIZE, &size);
         },
         {{0, "7E 06 00 00 00 00 00 00"}}},
        {"write configuration: the image as it is",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             char image[] = "[CAN]";
             VCI_Block block{5, image};
             lib.SetReference(32, 0, 0, VCI_SETREF_CONFIG, &block);
         },
         {{0, "7E 05 00 00 05 00 00 00"}, {0, "5B 43 41 4E 5D"}}},
        {"start CAN on channel 1: channel, then 1",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) { lib.StartCAN(32, 0, 1); },
         {{0, "7E 04 00 00 02 00 00 00"}, {0, "01 01"}}},
        {"recording on: one byte",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             DWORD on = 0x101;
             lib.SetReference(32, 0, 0, VCI_SETREF_RECORD, &on);
         },
         {{0, "7E 08 00 00 01 00 00 00"}, {0, "01"}}},
        {"log pages: u32 page numbers from 0",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim& sim) {
             sim.Access([](usbsim::SimStore& s) { s.log = std::string(1500, 'L'); });
             DWORD size = 0;
             lib.GetReference(32, 0, 0, VCI_GETREF_LOG_SIZE, &size);
         },
         {{0, "7E 12 00 00 04 00 00 00"}, {0, "00 00 00 00"}, {0, "7E 12 00 00 04 00 00 00"}, {0, "01 00 00 00"}}},
        {"file list: 0, start index, 625 records",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             DWORD count = 0;
             lib.GetReference(32, 0, 0, VCI_GETREF_FILE_COUNT, &count);
         },
         {{0, "7E 13 00 00 0C 00 00 00"}, {0, "00 00 00 00 00 00 00 00 71 02 00 00"}}},
        {"file chunks: path, 12 zeros, size, offset, 50000",
         [file](CVciLibrary& lib, usbsim::CUsbDeviceSim& sim) {
             sim.Access([file](usbsim::SimStore& s) { s.files = {{file, std::vector<BYTE>(60000, 7), std::nullopt}}; });
             std::vector<BYTE> block = usbsim::FileRecordBytes(file, 60000);
             block.resize(60000);
             VCI_Block arg{60000, block.data()};
             lib.GetReference(32, 0, 0, VCI_GETREF_FILE_READ, &arg);
         },
         {{0, "7E 14 00 00 64 00 00 00"},
          {0, PathField(file) + "*12:00 60 EA 00 00 00 00 00 00 50 C3 00 00"},
          {0, "7E 14 00 00 64 00 00 00"},
          {0, PathField(file) + "*12:00 60 EA 00 00 50 C3 00 00 50 C3 00 00"}}},
        {"firmware of 4097 bytes: two chunks with size, offset, length, sequence",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             std::vector<BYTE> image(4097, 0xA5);
             image.back() = 0x5A;
             VCI_Block block{4097, image.data()};
             lib.SetReference(32, 0, 0, VCI_SETREF_FIRMWARE, &block);
             lib.Device(0)->WaitFirmwareIdle();
         },
         {{0, "7E 0B 00 00 10 10 00 00"},
          {0, "01 10 00 00 00 00 00 00 00 10 00 00 .. .. .. .. *4096:A5"},
          {0, "7E 0B 00 00 11 00 00 00"},
          {0, "01 10 00 00 00 10 00 00 01 00 00 00 .. .. .. .. 5A"}}},
        {"CAN frames: time, identifier, flags, channel, length, data",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             VCI_CanFrame frames[2] = {};
             frames[0].ID = 0x123;
             frames[0].TimeStamp = 0x0A0B0C0D;
             frames[0].SendType = 0xF2;
             frames[0].RemoteFlag = 1;
             frames[0].DataLen = 3;
             frames[0].Data[0] = 0x11, frames[0].Data[1] = 0x22, frames[0].Data[2] = 0x33;
             frames[0].Reserved[0] = 0xEE;
             frames[1].ID = 0x1ABCDEF0;
             frames[1].ExternFlag = 1;
             frames[1].DataLen = 8;
             for (int i = 0; i < 8; ++i) frames[1].Data[i] = static_cast<BYTE>(0xC0 + i);
             lib.Transmit(32, 0, 1, frames, 2);
         },
         {{2, "0D 0C 0B 0A 23 01 00 00 22 00 01 03 11 22 33 00 00 00 00 00 "
              "00 00 00 00 F0 DE BC 1A 40 00 01 08 C0 C1 C2 C3 C4 C5 C6 C7"}}},
        {"LIN frames: kind 2 with the identifier in the low byte",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             VCI_LinFrame frame{};
             frame.ID = 0x21;
             frame.DataLen = 2;
             frame.Flags = 0x1234;
             frame.TimeStamp = 5;
             frame.Data[0] = 0xAA, frame.Data[1] = 0xBB;
             lib.TransmitLIN(32, 0, 0, &frame, 1);
         },
         {{2, "05 00 00 00 21 00 00 40 34 12 00 02 AA BB 00 00 00 00 00 00"}}},
        {"LIN slave responses: the same records as one payload",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             VCI_LinFrame frame{};
             frame.ID = 0x3C;
             frame.DataLen = 1;
             frame.Data[0] = 0x99;
             lib.SetLINSlaveMsg(32, 0, 0, &frame, 1);
         },
         {{0, "7E 1F 00 00 14 00 00 00"}, {0, "00 00 00 00 3C 00 00 40 00 00 00 01 99 00 00 00 00 00 00 00"}}},
        {"LIN set-up: first byte, low two bits, the u16 at offset 4",
         [](CVciLibrary& lib, usbsim::CUsbDeviceSim&) {
             const BYTE init[6] = {0x07, 0xFF, 0x55, 0x66, 0x34, 0x12};
             VCI_LinInit record;
             std::memcpy(&record, init, sizeof(init));
             lib.InitLIN(32, 0, 0, &record);
             lib.StartLIN(32, 0, 0);
         },
         {{0, "7E 1D 00 00 04 00 00 00"}, {0, "07 03 34 12"}, {0, "7E 1E 00 00 01 00 00 00"}, {0, "55"}}},
    };
    static_assert(sizeof(VCI_LinInit) == 6);
    for (const Case& c : cases) {
        OpenDevice();
        c.act(*lib_, *sim_);
        const auto writes = sim_->RawWrites();
        ASSERT_EQ(writes.size(), c.expected.size()) << c.what;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            EXPECT_EQ(writes[i].first, c.expected[i].pipe) << c.what << ", transfer " << i;
            EXPECT_TRUE(Matches(Pattern(c.expected[i].bytes), writes[i].second))
                << c.what << ", transfer " << i << ": " << Hex(writes[i].second);
        }
        lib_->CloseDevice(32, 0);
    }
}

}  // namespace

}  // namespace vcitest

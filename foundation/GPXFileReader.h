#pragma once
// Readers of GPS track files. IGPSFileReader is the interface the track pages
// use; CGPXFileReader reads GPX 1.x track points (trk/trkseg/trkpt) with their
// time and the speed of the Garmin track-point extension.
#include "platform/SystemTime.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

struct GpsTrackPoint {
    double longitude = 0.0;  // degrees
    double latitude = 0.0;   // degrees
};

class IGPSFileReader {
public:
    virtual ~IGPSFileReader() = default;
    virtual BOOL Load(const std::wstring& path) { return FALSE; }
    virtual std::wstring GetInfoText() const { return std::wstring(); }
    virtual int GetPointCount() const { return 0; }
    // The reader's own lists, all of the same length; valid while the reader
    // lives and until its next successful Load.
    virtual const std::vector<GpsTrackPoint>* GetPoints() const = 0;
    virtual BOOL CopyPoints(std::vector<GpsTrackPoint>& out) const { return FALSE; }
    virtual const std::vector<SYSTEMTIME>* GetTimes() const = 0;  // local times
    virtual BOOL CopyTimes(std::vector<SYSTEMTIME>& out) const { return FALSE; }
    virtual const std::vector<double>* GetSpeeds() const = 0;  // metres per second
    virtual BOOL CopySpeeds(std::vector<double>& out) const { return FALSE; }
};

class CGPXFileReader : public IGPSFileReader {
public:
    CGPXFileReader() = default;

    // FALSE when the file is not a GPX document (unreadable, not XML, root not
    // "gpx"); the earlier content then stays. TRUE otherwise, also without points.
    BOOL Load(const std::wstring& path) override;
    int GetPointCount() const override { return pointCount_; }
    const std::vector<GpsTrackPoint>* GetPoints() const override { return &points_; }
    BOOL CopyPoints(std::vector<GpsTrackPoint>& out) const override;
    const std::vector<SYSTEMTIME>* GetTimes() const override { return &times_; }
    BOOL CopyTimes(std::vector<SYSTEMTIME>& out) const override;
    const std::vector<double>* GetSpeeds() const override { return &speeds_; }
    BOOL CopySpeeds(std::vector<double>& out) const override;

private:
    int pointCount_ = 0;
    std::vector<GpsTrackPoint> points_;
    std::vector<SYSTEMTIME> times_;
    std::vector<double> speeds_;
};

// Reads an ISO 8601 date and time ("2020-01-02T03:04:05Z", with or without
// fraction, with "Z", "+hh:mm", "-hh:mm", "+hhmm" or "+hh", or compact
// "20200102T030405") into UTC fields: a zone offset is taken off, a time without
// zone is UTC already. Fractions are dropped (milliseconds 0). FALSE (out
// untouched) when the text holds no 'T'; otherwise TRUE, with pieces that cannot
// be read left 0 (and then no offset applied).
BOOL ParseGpxTime(const std::wstring& text, SYSTEMTIME* out);

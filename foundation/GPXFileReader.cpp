/*
 * Turns a GPX file into three parallel lists: positions, local times and speeds. Load walks the
 * trk, trkseg and trkpt elements, has ParseGpxTime turn a point's time text into UTC fields,
 * shifts these to local time and appends one entry to each list. ParseGpxTime splits the text at
 * 'T', reads date and time separately, and applies a zone offset only when both were read. The
 * Copy methods hand out snapshots that a later Load leaves alone.
 */
#include "foundation/GPXFileReader.h"

#include "foundation/TinyXML.h"
#include "foundation/Utility.h"
#include "platform/NumText.h"

namespace {

std::uint16_t Field(const std::wstring& text) { return static_cast<std::uint16_t>(plat::ParseIntPrefix(text)); }

bool AllDigits(const std::wstring& text) {
    for (wchar_t c : text)
        if (c < L'0' || c > L'9') return false;
    return !text.empty();
}

// Zone designator of an ISO 8601 time: "Z", "+hh:mm", "-hh:mm", "+hhmm" or "+hh".
// Gives the offset east of UTC in seconds; false when the text is none of these.
bool ParseZoneOffset(const std::wstring& zone, int* seconds) {
    if (zone == L"Z") {
        *seconds = 0;
        return true;
    }
    if (zone.size() < 3 || (zone[0] != L'+' && zone[0] != L'-')) return false;
    std::wstring hh = zone.substr(1, 2), mm;
    // The length picks the form. "+5:30" has the five characters of "+hhmm" and is turned down
    // further on, because its hour piece "5:" is not all digits.
    if (zone.size() == 6 && zone[3] == L':') mm = zone.substr(4, 2);
    else if (zone.size() == 5) mm = zone.substr(3, 2);
    else if (zone.size() == 3) mm = L"00";
    else return false;
    if (!AllDigits(hh) || !AllDigits(mm)) return false;
    int h = plat::ParseIntPrefix(hh), m = plat::ParseIntPrefix(mm);
    // "+05:30" passes and gives 5 * 3600 + 30 * 60 = 19800; "-05:30" gives -19800.
    if (h > 23 || m > 59) return false;
    *seconds = (zone[0] == L'-' ? -1 : 1) * (h * 3600 + m * 60);
    return true;
}

}  // namespace

BOOL ParseGpxTime(const std::wstring& text, SYSTEMTIME* out) {
    if (!out) return FALSE;
    size_t t = text.find(L'T');
    if (t == std::wstring::npos) return FALSE;
    std::wstring datePart = text.substr(0, t);
    std::wstring timePart = text.substr(t + 1);
    SYSTEMTIME st{};
    bool dateRead = false, timeRead = false;

    if (datePart.find(L'-') == std::wstring::npos) {
        // Date and time choose their forms independently, so "20200102T03:04:05" is read as well.
        // Any other length leaves the date at 0 and dateRead false.
        if (datePart.size() == 8) {
            st.wYear = Field(datePart.substr(0, 4));
            st.wMonth = Field(datePart.substr(4, 2));
            st.wDay = Field(datePart.substr(6, 2));
            dateRead = true;
        }
    } else {
        std::vector<std::wstring> pieces = SplitByDelims(datePart, L"-");
        if (pieces.size() == 3) {
            st.wYear = Field(pieces[0]);
            st.wMonth = Field(pieces[1]);
            st.wDay = Field(pieces[2]);
            dateRead = true;
        }
    }

    // The zone comes after the seconds and their fraction; the fraction is dropped.
    std::wstring zone;
    // Searched in the time part alone, so the dashes of the date are not taken for a sign. The
    // zone has to be cut off before the fraction: in "03:04:05.5+02:00", erasing from the dot
    // first would take the zone with it.
    size_t zonePos = timePart.find_first_of(L"Z+-");
    if (zonePos != std::wstring::npos) {
        zone = timePart.substr(zonePos);
        timePart.erase(zonePos);
    }
    size_t dot = timePart.find(L'.');
    if (dot != std::wstring::npos) timePart.erase(dot);

    if (timePart.find(L':') != std::wstring::npos) {
        std::vector<std::wstring> pieces = SplitByDelims(timePart, L":");
        if (pieces.size() == 3) {
            st.wHour = Field(pieces[0]);
            st.wMinute = Field(pieces[1]);
            st.wSecond = Field(pieces[2]);
            timeRead = true;
        }
    } else if (timePart.size() == 6) {
        st.wHour = Field(timePart.substr(0, 2));
        st.wMinute = Field(timePart.substr(2, 2));
        st.wSecond = Field(timePart.substr(4, 2));
        timeRead = true;
    }

    // A time without zone is UTC already. An offset is only taken off a fully read
    // calendar time; anything else keeps its fields as read.
    int offset = 0;
    if (dateRead && timeRead && !zone.empty() && ParseZoneOffset(zone, &offset) && offset != 0) {
        std::int64_t local = plat::UtcToSeconds(st);
        SYSTEMTIME utc;
        // East of UTC is positive, so the offset is subtracted: 01:30:00+02:00 on 2 January
        // becomes 23:30:00 on 1 January. A negative second count or a failed conversion keeps the
        // fields as read.
        if (local >= 0 && plat::SecondsToUtc(local - offset, &utc)) {
            // The fields read directly leave the weekday at 0, so a shifted time does the same.
            utc.wDayOfWeek = 0;
            st = utc;
        }
    }
    *out = st;
    return TRUE;
}

BOOL CGPXFileReader::Load(const std::wstring& path) {
    CTinyXML xml(path);
    TiXmlElement* root = xml.RootElement();
    // Tested before the lists are cleared, which is what lets a failed Load keep the earlier
    // track.
    if (!root || CTinyXML::GetValue(root) != L"gpx") return FALSE;

    pointCount_ = 0;
    points_.clear();
    times_.clear();
    speeds_.clear();

    // A point without a time element shares the time of the point before it.
    std::wstring timeText;
    for (TiXmlElement* trk = CTinyXML::FirstChildElement(root, L"trk"); trk;
         trk = CTinyXML::NextSiblingElement(trk, L"trk")) {
        for (TiXmlElement* seg = CTinyXML::FirstChildElement(trk, L"trkseg"); seg;
             seg = CTinyXML::NextSiblingElement(seg, L"trkseg")) {
            for (TiXmlElement* pt = CTinyXML::FirstChildElement(seg, L"trkpt"); pt;
                 pt = CTinyXML::NextSiblingElement(pt, L"trkpt")) {
                std::wstring latText = CTinyXML::GetAttribute(pt, L"lat");
                std::wstring lonText = CTinyXML::GetAttribute(pt, L"lon");
                // timeText outlives all three loops, so a carried time also crosses segment and
                // track borders. A text without 'T' is carried too, and the points sharing it are
                // skipped.
                if (TiXmlElement* time = CTinyXML::FirstChildElement(pt, L"time")) timeText = CTinyXML::GetText(time);
                // A point with no speed element is stored with 0.0 instead of a gap, so one index
                // means the same point in all three lists.
                std::wstring speedText = L"0.0";
                TiXmlElement* ext = CTinyXML::FirstChildElement(pt, L"extensions");
                TiXmlElement* tpx = CTinyXML::FirstChildElement(ext, L"gpxtpx:TrackPointExtension");
                if (TiXmlElement* speed = CTinyXML::FirstChildElement(tpx, L"gpxtpx:speed"))
                    speedText = CTinyXML::GetText(speed);

                SYSTEMTIME utc;
                // The skip comes before the first push_back, so the lists and pointCount_ stay in
                // step. Points ahead of the first time element are dropped here, as the empty text
                // has no 'T'.
                if (!ParseGpxTime(timeText, &utc)) continue;
                SYSTEMTIME local;
                // Fields no calendar holds cannot be shifted to the local zone: such
                // a point keeps its fields as read.
                if (!plat::UtcToLocal(utc, &local)) local = utc;

                // Longitude is the first member of GpsTrackPoint, the reverse of the order in
                // which the attributes are read above.
                points_.push_back(GpsTrackPoint{plat::ParseDoublePrefix(lonText), plat::ParseDoublePrefix(latText)});
                times_.push_back(local);
                speeds_.push_back(plat::ParseDoublePrefix(speedText));
                ++pointCount_;
            }
        }
    }
    return TRUE;
}

BOOL CGPXFileReader::CopyPoints(std::vector<GpsTrackPoint>& out) const {
    out = points_;
    return TRUE;
}

BOOL CGPXFileReader::CopyTimes(std::vector<SYSTEMTIME>& out) const {
    out = times_;
    return TRUE;
}

BOOL CGPXFileReader::CopySpeeds(std::vector<double>& out) const {
    out = speeds_;
    return TRUE;
}

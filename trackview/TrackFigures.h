#pragma once
// The figures the viewer shows for a track and the texts it hands to the map
// page, as plain functions so that they are checked without a window.
#include "foundation/GPXFileReader.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace trackview {

// Great-circle distance in kilometres on a sphere of the WGS-84 equatorial
// radius. Angles go to radians with 3.14159265, the figure the viewer has
// always shown its distances with.
double GreatCircleKm(const GpsTrackPoint& a, const GpsTrackPoint& b);
// Sum over consecutive points; 0 for fewer than two.
double TrackLengthKm(const std::vector<GpsTrackPoint>& points);

// A local calendar record as seconds since 1970; years before 1900 count as 0.
std::time_t ToCalendarTime(const SYSTEMTIME& local);
// "%Y-%m-%d %H:%M:%S" of a calendar time in the local zone.
std::string FormatCalendarTime(std::time_t t);
// "01:00:00" below one day, "1天 02:03:04" from one day on (the days' unit in
// the viewer's language, UTF-8). Negative spans (times out of order in the
// file) keep their sign in front.
std::string FormatDuration(std::int64_t seconds);
// "%.3lfkm/h" of distance over duration; "-" when the duration is not positive.
std::string FormatAverageSpeed(double km, std::int64_t seconds);

// The points of a track that have a place on the map (a finite longitude and
// latitude), each with its time and speed (0 where the file gave none), and how
// many points had none.
struct PlacedTrack {
    std::vector<GpsTrackPoint> points;
    std::vector<SYSTEMTIME> times;
    std::vector<double> speeds;
    size_t skipped = 0;
};
PlacedTrack PlacePoints(const std::vector<GpsTrackPoint>& points, const std::vector<SYSTEMTIME>& times,
                        const std::vector<double>& speeds);

// The argument texts of one "add" call of the page.
std::vector<std::string> PointArguments(const GpsTrackPoint& p, const SYSTEMTIME& local, double metresPerSecond);
// "#rrggbb" in lower-case hex.
std::string StrokeColourText(unsigned red, unsigned green, unsigned blue);

}  // namespace trackview

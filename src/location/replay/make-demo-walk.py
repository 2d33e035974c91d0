#!/usr/bin/env python3
"""Writes demo-walk.nmea: a short walk towards the demo office "Head Office".

The first fix lies about 320 m from the office (outside its 150 m radius), the
second about 90 m away (inside), then the walk closes in to about 10 m and the
last fix is repeated. One epoch per second, each a GPGGA, a GPGST (so the
replay has a real horizontal accuracy; GGA's HDOP alone is no accuracy) and a
GPRMC, all with valid fixes and checksums.

Usage: make-demo-walk.py [output]   (default: demo-walk.nmea beside this script)
"""
import math
import os
import sys
from datetime import datetime, timedelta, timezone

OFFICE = (52.3731, 4.8922)
EARTH_RADIUS = 6371008.8  # mean radius, metres

# (distance from the office in metres, bearing from the office in degrees,
#  HDOP, horizontal accuracy in metres, satellites in use)
WALK = [
    (320.0, 200.0, 2.1, 16.0, 6),
    (90.0, 204.0, 1.3, 9.0, 8),
    (60.0, 206.0, 1.1, 7.0, 9),
    (35.0, 209.0, 1.0, 6.0, 9),
    (18.0, 212.0, 0.9, 5.0, 10),
    (10.0, 215.0, 0.9, 4.0, 10),
    (10.0, 215.0, 0.9, 4.0, 10),
]
START = datetime(2025, 3, 14, 8, 55, 0, tzinfo=timezone.utc)


def destination(origin, distance, bearing):
    lat1, lon1 = map(math.radians, origin)
    theta = math.radians(bearing)
    delta = distance / EARTH_RADIUS
    lat2 = math.asin(math.sin(lat1) * math.cos(delta)
                     + math.cos(lat1) * math.sin(delta) * math.cos(theta))
    lon2 = lon1 + math.atan2(math.sin(theta) * math.sin(delta) * math.cos(lat1),
                             math.cos(delta) - math.sin(lat1) * math.sin(lat2))
    return math.degrees(lat2), math.degrees(lon2)


def nmea_angle(value, degree_digits, positive, negative):
    hemisphere = positive if value >= 0 else negative
    value = abs(value)
    degrees = int(value)
    minutes = (value - degrees) * 60.0
    if round(minutes, 5) >= 60.0:
        degrees, minutes = degrees + 1, 0.0
    return f"{degrees:0{degree_digits}d}{minutes:08.5f}", hemisphere


def sentence(body):
    checksum = 0
    for ch in body.encode("ascii"):
        checksum ^= ch
    return f"${body}*{checksum:02X}"


def epoch(when, position, hdop, accuracy, satellites, speed_knots, course):
    time = when.strftime("%H%M%S.00")
    date = when.strftime("%d%m%y")
    lat, ns = nmea_angle(position[0], 2, "N", "S")
    lon, ew = nmea_angle(position[1], 3, "E", "W")
    # GST carries one-sigma errors in latitude and longitude; 0.6 and 0.8 of the horizontal
    # accuracy make exactly that accuracy as their root sum of squares.
    lat_sigma, lon_sigma = 0.6 * accuracy, 0.8 * accuracy
    return [
        sentence(f"GPGGA,{time},{lat},{ns},{lon},{ew},1,{satellites:02d},{hdop:.1f},2.0,M,47.0,M,,"),
        sentence(f"GPGST,{time},{accuracy:.1f},{lon_sigma:.2f},{lat_sigma:.2f},90.0,"
                 f"{lat_sigma:.2f},{lon_sigma:.2f},{1.5 * accuracy:.2f}"),
        sentence(f"GPRMC,{time},A,{lat},{ns},{lon},{ew},{speed_knots:.2f},{course:.1f},{date},,,A"),
    ]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "demo-walk.nmea")
    lines = []
    previous = None
    for index, (distance, bearing, hdop, accuracy, satellites) in enumerate(WALK):
        position = destination(OFFICE, distance, bearing)
        when = START + timedelta(seconds=index)
        if previous is None:
            speed, course = 0.0, 0.0
        else:
            step = distance_between(previous, position)
            speed = step / 0.514444  # metres per second to knots
            course = initial_bearing(previous, position) if step > 0 else 0.0
        lines += epoch(when, position, hdop, accuracy, satellites, speed, course)
        previous = position
    with open(out, "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")


def distance_between(a, b):
    lat1, lon1, lat2, lon2 = map(math.radians, (*a, *b))
    h = (math.sin((lat2 - lat1) / 2) ** 2
         + math.cos(lat1) * math.cos(lat2) * math.sin((lon2 - lon1) / 2) ** 2)
    return 2 * EARTH_RADIUS * math.asin(math.sqrt(h))


def initial_bearing(a, b):
    lat1, lon1, lat2, lon2 = map(math.radians, (*a, *b))
    y = math.sin(lon2 - lon1) * math.cos(lat2)
    x = math.cos(lat1) * math.sin(lat2) - math.sin(lat1) * math.cos(lat2) * math.cos(lon2 - lon1)
    return (math.degrees(math.atan2(y, x)) + 360.0) % 360.0


if __name__ == "__main__":
    main()
